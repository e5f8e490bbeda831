// Hand-over from the library's threads to the main thread: outcomes of
// requests (from the callback slots) and progress reports are copied here
// under a lock, and the main thread waits on a condition variable for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "sga.h"

namespace sgacli {

struct Outcome {
  std::uint64_t ticket = 0;  // the command whose request it answers
  int event = 0;
  int code = 0;
  bool textIsNull = false;
  std::u16string text;
};

struct ProgressSample {
  double total = 0;     // expected bytes of the answer, 0 when unknown
  double received = 0;  // bytes of the answer received so far
  double rate = 0;      // average download speed, bytes per second
  std::uint64_t serial = 0;  // grows with every report
};

class Mailbox {
 public:
  static Mailbox& Instance();

  // An outcome, from a library thread.
  void Post(Outcome outcome);
  // The callback given to SGA_setDownCallBack. It runs on library threads
  // and only copies what it is given.
  static void SGA_CALL OnProgress(double totalBytes, double receivedBytes, double bytesPerSecond, int kind);

  // Waits until an outcome is queued, a progress report newer than
  // seenSerial arrives, or until passes. Returns at once if either is
  // already there.
  void Wait(std::chrono::steady_clock::time_point until, std::uint64_t seenSerial);
  std::optional<Outcome> Take();
  ProgressSample Progress() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Outcome> outcomes_;
  ProgressSample progress_;
};

}  // namespace sgacli
