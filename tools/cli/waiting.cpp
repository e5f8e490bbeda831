#include "waiting.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "progress.h"
#include "sga.h"

namespace sgacli {

namespace {

// Set by the SIGINT handler, which may run on any thread: a lock-free
// atomic is safe both in the handler and across threads.
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the Ctrl-C flag must be lock-free");

// How often the wait looks at the Ctrl-C flag: a signal handler cannot wake
// a condition variable.
constexpr std::chrono::milliseconds kPollInterval(100);

}  // namespace

void NoteInterrupt() { g_interrupts.store(1); }

bool TakeInterrupt() { return g_interrupts.exchange(0) != 0; }

WaitResult WaitForAnswer(const WaitPlan& plan) {
  using Clock = std::chrono::steady_clock;
  WaitResult result;
  Mailbox& box = Mailbox::Instance();
  std::uint64_t seen = box.Progress().serial;
  ProgressDisplay display(plan.out, plan.terminal, plan.upload, plan.uploadBytes);
  Clock::time_point deadline = Clock::now() + plan.timeout;
  for (;;) {
    const Clock::time_point now = Clock::now();
    box.Wait(std::min(deadline, now + kPollInterval), seen);
    while (std::optional<Outcome> outcome = box.Take()) {
      if (outcome->ticket == plan.ticket) {
        // The library reported its last progress before its answer: show it.
        const ProgressSample last = box.Progress();
        if (plan.transfer && last.serial != seen) display.Update(last, Clock::now());
        display.Finish(Clock::now());
        result.end = WaitEnd::Answer;
        result.outcome = std::move(*outcome);
        return result;
      }
      if (plan.late) plan.late(*outcome);
    }
    const ProgressSample sample = box.Progress();
    if (sample.serial != seen) {
      seen = sample.serial;
      if (plan.transfer) {
        // Bytes are moving: the time limit counts from now.
        deadline = Clock::now() + plan.timeout;
        display.Update(sample, Clock::now());
      }
    }
    if (plan.transfer) display.Tick(Clock::now());
    if (TakeInterrupt()) {
      if (!plan.transfer || result.stopRequested) {
        display.Finish(Clock::now());
        result.end = WaitEnd::Interrupted;
        return result;
      }
      display.Finish(Clock::now());
      SGA_StopDown(1);
      result.stopRequested = true;
      std::fputs("stopping the transfer (Ctrl-C again to stop waiting)\n", plan.out);
      std::fflush(plan.out);
    }
    if (Clock::now() >= deadline) {
      display.Finish(Clock::now());
      result.end = WaitEnd::Timeout;
      return result;
    }
  }
}

}  // namespace sgacli
