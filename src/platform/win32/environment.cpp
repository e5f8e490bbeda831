// Environment values of the process, read from the system's environment
// block (which SetEnvironmentVariable and _putenv both change) as UTF-16
// and handed to the logic in the ANSI code page. (The ANSI function's
// length counts characters, not bytes, under Wine: the wide one is exact.)

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace sga::platform {

bool EnvironmentValue(const char* name, std::string* value) {
    if (name == nullptr) return false;
    const std::wstring wideName = win32::WideArg(AnsiToWide(name));
    std::wstring buffer(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
            buffer.clear();  // set, and empty
            break;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.assign(n, L'\0');  // n is the size needed, terminator included
    }
    if (value != nullptr) *value = WideToAnsi(win32::FromWide(buffer.data(), buffer.size()));
    return true;
}

}  // namespace sga::platform
