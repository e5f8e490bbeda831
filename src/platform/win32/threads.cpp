// Detached worker threads and sleeping. Windows has no SIGPIPE: a peer that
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

void SleepMillis(int milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace sga::platform
