// Waiting for the answer of one command: the time limit, the progress of a
// file transfer and Ctrl-C.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "mailbox.h"

namespace sgacli {

// Called from the SIGINT handler: only sets a flag.
void NoteInterrupt();
// True once for every Ctrl-C noted since the last call.
bool TakeInterrupt();

struct WaitPlan {
  std::uint64_t ticket = 0;  // the answer is the outcome of the command's own request
  bool transfer = false;    // progress resets the time limit, Ctrl-C stops it
  bool upload = false;
  double uploadBytes = 0;
  std::chrono::milliseconds timeout{30000};
  std::FILE* out = stderr;  // progress and notes for a person
  bool terminal = false;    // out is a terminal
  // Shows the answer of an earlier command (one that timed out or was
  // interrupted) that arrives meanwhile.
  std::function<void(const Outcome&)> late;
};

enum class WaitEnd {
  Answer,
  Timeout,
  Interrupted,  // Ctrl-C, or a second Ctrl-C after a transfer was asked to stop
};

struct WaitResult {
  WaitEnd end = WaitEnd::Timeout;
  Outcome outcome;
  bool stopRequested = false;  // SGA_StopDown(1) was called
};

// Waits for the answer. Outcomes of other requests (of earlier commands
// that stopped waiting) go to plan.late.
WaitResult WaitForAnswer(const WaitPlan& plan);

}  // namespace sgacli
