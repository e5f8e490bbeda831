// Local time with milliseconds (GetLocalTime) and a monotonic millisecond
// clock (GetTickCount64, immune to changes of the system time).

#include <windows.h>

#include "platform/platform.h"

namespace sga::platform {

LocalTime NowLocal() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t MonotonicMillis() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace sga::platform
