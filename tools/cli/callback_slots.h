// Every request sga makes carries a callback id of its own, so that its
// answer is known for its own whenever it comes: a pool of result callbacks,
// each registered with the library under an id of its own. The library copies
// the current callback id into a request when the export makes it; a slot's
// id is made current around the export's call and the slot waits until the
// one outcome of that request arrives, which then reaches the mailbox under
// the ticket the slot was lent for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sgacli {

class CallbackSlots {
 public:
  // Requests that may wait for their answers at the same time.
  static constexpr std::size_t kSlots = 256;

  // Calls call() (an export) with a free slot's id current; *result is what
  // it returned. A result other than 0 made no request and frees the slot at
  // once. Between calls no slot's id is current (an outcome of a request made
  // without a slot is dropped by the library). False, with nothing called,
  // when every slot still waits for an answer. Main thread only.
  static bool Submit(std::uint64_t ticket, const std::function<int()>& call, int* result);

  // Slots that wait for the answer of a request.
  static std::size_t Waiting();
};

}  // namespace sgacli
