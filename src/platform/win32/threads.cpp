// Detached threads of the library (the loop, delivery, the cookie writer) and sleeping. Windows has no SIGPIPE: a peer that
// closes its connection makes a send fail, nothing more.

#include <windows.h>

#include <system_error>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace sga::platform {

// Windows has no fork().
void RegisterForkHandlers(void (*)(), void (*)(), void (*)()) {}

bool StartDetachedThread(std::function<void()> body) {
    if (!body) return false;
    try {
        std::thread([body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // An exception leaving a thread would end the whole process;
                // the body reports its own outcome, so nothing is left to do.
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// Called by the system as any thread ends (those of the application too)
// with the value the thread left in the slot. It must not touch
// thread-local variables: their emulated storage may be gone by then.
VOID WINAPI FreeBuffer(PVOID buffer) { delete[] static_cast<char*>(buffer); }

// The slot lives as long as the process: the library is pinned in memory,
// so the callback's code stays mapped while threads end.
DWORD BufferSlot() {
    static const DWORD slot = FlsAlloc(&FreeBuffer);
    return slot;
}

}  // namespace

void FreeAtThreadEnd(char* buffer) {
    const DWORD slot = BufferSlot();
    if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, buffer);
}

void SleepMillis(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace sga::platform
