// INI profile files through Windows' own profile functions
// (GetPrivateProfileStringA, GetPrivateProfileIntA,
// WritePrivateProfileStringA): their rules are the reference that the Linux
// emulation follows.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace sga::platform {

namespace {

bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The key names of a section, as the profile function lists them (a null
// key name): NUL-separated, a second NUL at the end.
std::vector<std::string> KeyNames(const std::string& section, const std::string& path) {
    std::vector<char> buffer(4096);
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), path.c_str());
        if (n + 2 < buffer.size()) {
            std::vector<std::string> names;
            for (const char* p = buffer.data(); *p != '\0'; p += names.back().size() + 1) names.emplace_back(p);
            return names;
        }
        if (buffer.size() >= (1u << 26)) return {};
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

std::string IniReadString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t bufferSize, const std::string& iniPathAnsi) {
    if (bufferSize == 0) return std::string();
    std::vector<char> buffer(bufferSize, '\0');
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                             static_cast<DWORD>(bufferSize), iniPathAnsi.c_str());
    return std::string(buffer.data(), n < bufferSize ? n : bufferSize - 1);
}

int IniReadInt(const std::string& section, const std::string& key, int defaultValue, const std::string& iniPathAnsi) {
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, iniPathAnsi.c_str()));
}

bool IniWriteString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& iniPathAnsi) {
    // A line break in any part would add lines of its own to the file (a
    // value from a server could plant keys), and "=" in a key would move the
    // split between key and value: such writes are refused.
    if (key.empty() || key.find('=') != std::string::npos || key.front() == ';' || key.front() == '[' ||
        HasLineBreakOrNul(key) || HasLineBreakOrNul(section) || HasLineBreakOrNul(value) || iniPathAnsi.empty()) {
        return false;
    }
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), iniPathAnsi.c_str()) != 0;
}

bool IniFindValue(const std::string& nativePath, const std::string& section, const std::string& key,
                  std::string* value) {
    if (GetFileAttributesA(nativePath.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    for (const std::string& name : KeyNames(section, nativePath)) {
        if (!SameName(name, key)) continue;
        if (value != nullptr) *value = IniReadString(section, name, "", 65536, nativePath);
        return true;
    }
    return false;
}

}  // namespace sga::platform
