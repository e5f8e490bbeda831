/*
 * Formats and prints the progress of one transfer, for a terminal or for a log. Update stores the
 * newest sample and Draw prints it through Line, but only when the interval since the last drawing
 * has passed; a sample held back is printed by a later Tick, or by Finish whatever the interval.
 * Callers pass in the time, which must come from the steady clock, as the constructor takes the
 * start time from it. The flags haveSample_, drawnLatest_ and drewAny_ carry the state between
 * these calls.
 */
#include "progress.h"

#include <cmath>

namespace sgacli {

namespace {

// A terminal is redrawn at most ten times a second, a log twice.
constexpr std::chrono::milliseconds kTerminalInterval(100);
constexpr std::chrono::milliseconds kPlainInterval(500);
constexpr int kBarWidth = 24;

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal, bool upload, double uploadBytes)
    : out_(out), terminal_(terminal), upload_(upload), uploadBytes_(uploadBytes), start_(std::chrono::steady_clock::now()) {}

// Divides by 1024 until the number is below 1024 or the unit is TiB: 1536 gives "1.5 KiB", and
// 5000 TiB stays "5000.0 TiB".
std::string ProgressDisplay::Bytes(double bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
  }
  return text;
}

std::string ProgressDisplay::Line(std::chrono::steady_clock::time_point now) const {
  char text[160];
  if (upload_) {
    // The library reports the answer's bytes only: an upload shows its size
    // (on a log once, in its first line), the time so far and the answer
    // received so far.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
      std::snprintf(text, sizeof text, "sending %s, %.1f s", Bytes(uploadBytes_).c_str(), seconds);
      std::string line = text;
      if (sample_.received > 0) line += ", answer " + Bytes(sample_.received);
      return line;
    }
    if (!drewAny_) {
      std::snprintf(text, sizeof text, "progress: sending %.0f bytes, %.1f s, answer %.0f bytes", uploadBytes_, seconds,
                    sample_.received);
    } else {
      std::snprintf(text, sizeof text, "progress: %.1f s, answer %.0f bytes", seconds, sample_.received);
    }
    return text;
  }
  const std::string rate = Bytes(sample_.rate) + "/s";
  if (sample_.total > 0) {
    double fraction = sample_.received / sample_.total;
    // Written as a negation so that NaN, for which every comparison is false, becomes 0 too;
    // converting NaN to int below would be undefined.
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    // Rounded down, so 100% appears only when everything has arrived: 999 of 1000 bytes show 99%
    // and 23 of the 24 bar cells.
    const int percent = static_cast<int>(std::floor(fraction * 100.0));
    if (terminal_) {
      const int filled = static_cast<int>(std::floor(fraction * kBarWidth));
      std::string bar(static_cast<std::size_t>(filled), '#');
      bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
      std::snprintf(text, sizeof text, "[%s] %3d%%  %s / %s  %s", bar.c_str(), percent,
                    Bytes(sample_.received).c_str(), Bytes(sample_.total).c_str(), rate.c_str());
    } else {
      std::snprintf(text, sizeof text, "progress: %.0f of %.0f bytes (%d%%), %s", sample_.received, sample_.total,
                    percent, rate.c_str());
    }
    return text;
  }
  if (terminal_) {
    std::snprintf(text, sizeof text, "%s received  %s", Bytes(sample_.received).c_str(), rate.c_str());
  } else {
    std::snprintf(text, sizeof text, "progress: %.0f bytes, %s", sample_.received, rate.c_str());
  }
  return text;
}

void ProgressDisplay::Draw(std::chrono::steady_clock::time_point now) {
  std::string line = Line(now);
  if (terminal_) {
    // Blanks over what is left of a longer previous line.
    const std::size_t width = line.size();
    if (width < lastWidth_) line.append(lastWidth_ - width, ' ');
    // The width without the blanks; counting them would keep every later line as long as the
    // longest one.
    lastWidth_ = width;
    std::fputs(("\r" + line).c_str(), out_);
    lineOpen_ = true;
  } else {
    std::fputs((line + "\n").c_str(), out_);
  }
  std::fflush(out_);
  lastDraw_ = now;
  drawnLatest_ = true;
  // Set only after Line has run, since Line tests it to put the upload's size in the first log
  // line alone.
  drewAny_ = true;
}

void ProgressDisplay::Update(const ProgressSample& sample, std::chrono::steady_clock::time_point now) {
  sample_ = sample;
  haveSample_ = true;
  drawnLatest_ = false;
  const auto interval = terminal_ ? kTerminalInterval : kPlainInterval;
  // The first report is drawn at once; lastDraw_ means nothing before that.
  if (!drewAny_ || now - lastDraw_ >= interval) Draw(now);
}

void ProgressDisplay::Tick(std::chrono::steady_clock::time_point now) {
  const auto interval = terminal_ ? kTerminalInterval : kPlainInterval;
  if (haveSample_ && !drawnLatest_ && now - lastDraw_ >= interval) Draw(now);
}

void ProgressDisplay::Finish(std::chrono::steady_clock::time_point now) {
  // Ignores the interval, so the final numbers are shown even when they came right after a
  // drawing.
  if (haveSample_ && !drawnLatest_) Draw(now);
  if (lineOpen_) {
    std::fputs("\n", out_);
    std::fflush(out_);
    // Cleared so that a second Finish without a new report prints nothing.
    lineOpen_ = false;
    lastWidth_ = 0;
  }
}

}  // namespace sgacli
