// Environment values of the process, read from the system's environment
// block (which SetEnvironmentVariable and _putenv both change), in ANSI.

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace sga::platform {

bool EnvironmentValue(const char* name, std::string* value) {
    if (name == nullptr) return false;
    std::string buffer(256, '\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableA(name, &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
            buffer.clear();  // set, and empty
            break;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.assign(n, '\0');  // n is the size needed, terminator included
    }
    if (value != nullptr) *value = buffer;
    return true;
}

}  // namespace sga::platform
