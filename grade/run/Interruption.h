#pragma once

// Ctrl-C (SIGINT) and SIGTERM, caught for the whole run: the grader ends
// its workers, removes its own folders and says what is left to grade,
// at any moment of the run (discovery, the reference check, the batch),
// rather than dying with folders left behind.
namespace Interruption {
// Installs the handlers; called once, first thing.
void catchSignals();
// Whether an interruption was asked for.
bool requested();
// The exit status of an interrupted run.
constexpr int kStatus = 2;
}  // namespace Interruption
