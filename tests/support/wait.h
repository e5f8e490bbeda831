// Waiting on conditions with a deadline, and recording result callbacks.
//
// Tests never sleep for a fixed time: they poll a condition every few
// milliseconds until it holds or the deadline passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sga.h"

namespace sgatest {

// Polls cond() every 2 ms until it returns true or the deadline passes.
// Returns the last value of cond(), so a condition that becomes true just at
// the deadline still counts.
template <class F>
bool WaitUntil(F cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// UTF-16 to UTF-8, for comparing callback texts with literals in test code.
// An unpaired surrogate becomes U+FFFD.
inline std::string Utf16ToUtf8(const std::u16string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-8 to UTF-16, for handing texts written in test code to the exports.
// A byte that starts no well-formed sequence (a stray continuation byte, a
// cut or overlong sequence, an encoded surrogate) becomes U+FFFD.
inline std::u16string Wide(const std::string& utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    char32_t c = lead;
    char32_t least = 0;  // the smallest code point of that length: shorter forms are overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      c = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      c = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      c = lead & 0x07;
      least = 0x10000;
    } else if (lead >= 0x80) {
      out += static_cast<char16_t>(0xFFFD);
      ++i;
      continue;
    }
    std::size_t used = 1;
    for (; used <= extra && i + used < utf8.size(); ++used) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + used]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    i += used;
    if (used <= extra || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(0xFFFD);
    } else if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// One call of a result callback.
struct CallbackEvent {
  int event = 0;
  int code = 0;
  bool textIsNull = false;
  std::u16string text;

  std::string Utf8() const { return Utf16ToUtf8(text); }
};

// Collects result callbacks from any thread. The process-wide instance and
// the static Record function let a plain C function pointer feed it:
//   SGA_SetCallback(&sgatest::CallbackRecorder::Record);
class CallbackRecorder {
 public:
  // text: the library's SGA_WCHAR or a test's char16_t, UTF-16 alike.
  template <class Unit>
  void Push(int event, int code, const Unit* text) {
    static_assert(sizeof(Unit) == sizeof(char16_t), "UTF-16 text");
    CallbackEvent e;
    e.event = event;
    e.code = code;
    e.textIsNull = text == nullptr;
    if (text != nullptr) e.text = reinterpret_cast<const char16_t*>(text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }

  std::vector<CallbackEvent> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }

  // True once at least n events have arrived, false when the deadline passes first.
  bool WaitForCount(std::size_t n, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, deadline, [&] { return events_.size() >= n; });
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

  // Never destroyed: a delivery thread may still deliver while the test
  // process exits.
  static CallbackRecorder& Instance() {
    static CallbackRecorder* const recorder = new CallbackRecorder();
    return *recorder;
  }

  static void SGA_CALL Record(int event, int code, const SGA_WCHAR* text) {
    Instance().Push(event, code, text);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<CallbackEvent> events_;
};

}  // namespace sgatest
