#!/usr/bin/env bash
# Runs one test program. LeakSanitizer's end-of-process check now and then
# crashes in its own thread-stopping helper ("Tracer caught signal 11") on
# this kind of machine, after the tests themselves have passed, mostly while
# the other core is busy. That one failure, and only that one, is retried
# twice after a pause; if the helper still crashes, a last run without the
# leak check decides, and says so. Any other failure is reported as it is.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
tracer_crashed() {
  grep -q "LeakSanitizer has encountered a fatal error" "$out" && grep -q "Tracer caught signal" "$out"
}
for attempt in 1 2 3; do
  "$@" >"$out" 2>&1
  status=$?
  if [ $status -eq 0 ] || ! tracer_crashed; then
    cat "$out"
    exit $status
  fi
  echo "(the leak checker's own helper crashed after the run; running again)" >&2
  sleep 1
done
echo "(the leak checker's helper keeps crashing; this run goes without the leak check)" >&2
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
