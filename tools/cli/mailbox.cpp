#include "mailbox.h"

namespace sgacli {

Mailbox& Mailbox::Instance() {
  static Mailbox mailbox;
  return mailbox;
}

void Mailbox::Post(Outcome outcome) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcomes_.push_back(std::move(outcome));
  }
  cv_.notify_all();
}

void SGA_CALL Mailbox::OnProgress(double totalBytes, double receivedBytes, double bytesPerSecond, int /*kind*/) {
  Mailbox& box = Instance();
  {
    std::lock_guard<std::mutex> lock(box.mutex_);
    box.progress_.total = totalBytes;
    box.progress_.received = receivedBytes;
    box.progress_.rate = bytesPerSecond;
    ++box.progress_.serial;
  }
  box.cv_.notify_all();
}

void Mailbox::Wait(std::chrono::steady_clock::time_point until, std::uint64_t seenSerial) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_until(lock, until, [&] { return !outcomes_.empty() || progress_.serial != seenSerial; });
}

std::optional<Outcome> Mailbox::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcomes_.empty()) return std::nullopt;
  Outcome outcome = std::move(outcomes_.front());
  outcomes_.pop_front();
  return outcome;
}

ProgressSample Mailbox::Progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

}  // namespace sgacli
