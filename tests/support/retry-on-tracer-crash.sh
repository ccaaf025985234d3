#!/usr/bin/env bash
# Runs one test program. LeakSanitizer's end-of-process check now and then
# crashes in its own thread-stopping helper ("Tracer caught signal 11") on
# this kind of machine, after the tests themselves have passed: that one
# failure, and only that one, is retried, up to twice. Any other failure is
# reported as it is.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  "$@" >"$out" 2>&1
  status=$?
  if [ $status -eq 0 ] || ! grep -q "LeakSanitizer has encountered a fatal error" "$out" ||
     ! grep -q "Tracer caught signal" "$out"; then
    cat "$out"
    exit $status
  fi
  echo "(the leak checker's own helper crashed after the run; running again)" >&2
done
cat "$out"
exit $status
