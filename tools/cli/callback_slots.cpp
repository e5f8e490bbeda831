#include "callback_slots.h"

#include <array>
#include <mutex>
#include <utility>

#include "mailbox.h"
#include "sga.h"

namespace sgacli {

namespace {

struct Slot {
  int id = 0;             // the library's callback id; 0 until first used
  bool waiting = false;   // a request made under it has not been answered
  std::uint64_t ticket = 0;
};

// The slots' state: taken by the main thread and by the library's delivery
// threads, never while calling the library.
std::mutex g_lock;
std::array<Slot, CallbackSlots::kSlots> g_slots;

void Deliver(std::size_t index, int eventNumber, int errorCode, const SGA_WCHAR* text) {
  Outcome outcome;
  outcome.event = eventNumber;
  outcome.code = errorCode;
  outcome.textIsNull = text == nullptr;
  // The text lives only during this call.
  if (text != nullptr) outcome.text = reinterpret_cast<const char16_t*>(text);  // SGA_WCHAR is UTF-16
  {
    std::lock_guard<std::mutex> lock(g_lock);
    Slot& slot = g_slots[index];
    outcome.ticket = slot.ticket;
    slot.waiting = false;
  }
  Mailbox::Instance().Post(std::move(outcome));
}

// A result callback receives no context of its own: one function per slot.
template <std::size_t I>
void SGA_CALL SlotCallback(int eventNumber, int errorCode, const SGA_WCHAR* text) {
  Deliver(I, eventNumber, errorCode, text);
}

template <std::size_t... I>
constexpr std::array<ResultCallback, sizeof...(I)> MakeCallbacks(std::index_sequence<I...>) {
  return {{&SlotCallback<I>...}};
}

constexpr std::array<ResultCallback, CallbackSlots::kSlots> kCallbacks =
    MakeCallbacks(std::make_index_sequence<CallbackSlots::kSlots>());

void Select(int id) {
  int current = id;
  SGA_SetCallback(nullptr, &current, 0, 0);
}

}  // namespace

bool CallbackSlots::Submit(std::uint64_t ticket, const std::function<int()>& call, int* result) {
  std::size_t index = kSlots;
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (!g_slots[i].waiting) {
        index = i;
        break;
      }
    }
    if (index == kSlots) return false;
    Slot& slot = g_slots[index];
    slot.waiting = true;
    slot.ticket = ticket;
    id = slot.id;
  }
  if (id == 0) {
    // First use: registering makes the new id current.
    SGA_SetCallback(kCallbacks[index], &id, 0, 0);
    std::lock_guard<std::mutex> lock(g_lock);
    g_slots[index].id = id;
  } else {
    Select(id);
  }
  *result = call();
  Select(0);
  if (*result != 0) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_slots[index].waiting = false;
  }
  return true;
}

std::size_t CallbackSlots::Waiting() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::size_t waiting = 0;
  for (const Slot& slot : g_slots) waiting += slot.waiting ? 1 : 0;
  return waiting;
}

}  // namespace sgacli
