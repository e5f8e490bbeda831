// The progress of one file transfer, shown while the command waits: on a
// terminal a line redrawn in place with "\r", otherwise a plain line now and
// then.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mailbox.h"

namespace sgacli {

class ProgressDisplay {
 public:
  // upload: the transfer sends a file of uploadBytes (the library reports
  // only the bytes of the answer, so an upload shows its size and time).
  ProgressDisplay(std::FILE* out, bool terminal, bool upload, double uploadBytes);

  // Takes a new report; draws when the last drawing is old enough.
  void Update(const ProgressSample& sample, std::chrono::steady_clock::time_point now);
  // Draws a report that arrived too soon after the last drawing once enough
  // time has passed (a stalled transfer sends no more reports).
  void Tick(std::chrono::steady_clock::time_point now);
  // Draws the last report if it was not drawn, and ends the line.
  void Finish(std::chrono::steady_clock::time_point now);

  // "1.5 MiB", "512 B".
  static std::string Bytes(double bytes);

 private:
  std::string Line(std::chrono::steady_clock::time_point now) const;
  void Draw(std::chrono::steady_clock::time_point now);

  std::FILE* out_;
  bool terminal_;
  bool upload_;
  double uploadBytes_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  ProgressSample sample_;
  bool haveSample_ = false;
  bool drawnLatest_ = false;
  bool drewAny_ = false;
  bool lineOpen_ = false;  // a terminal line waits for its line break
  std::size_t lastWidth_ = 0;
};

}  // namespace sgacli
