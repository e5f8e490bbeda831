// Registry values under HKEY_LOCAL_MACHINE, read from the real registry
// (RegOpenKeyA, RegQueryValueExA, RegCloseKey). Only string values are
// taken; a value of another type counts as missing.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

bool RegistryReadLocalMachine(const std::string& keyPath, const std::string& valueName, std::string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != ERROR_SUCCESS) return false;
    bool found = false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> data(size + 1, '\0');
        DWORD read = size;
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &read) ==
            ERROR_SUCCESS) {
            // The stored bytes need not end in a NUL; the text ends at the first one.
            std::string text(data.data(), read < data.size() ? read : data.size() - 1);
            const std::size_t nul = text.find('\0');
            if (nul != std::string::npos) text.resize(nul);
            if (value != nullptr) *value = text;
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

}  // namespace sga::platform
