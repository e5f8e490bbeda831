// UTF-16 as Windows' wide functions take it: wchar_t is a 16-bit code unit
// here, so the logic's char16_t text is passed through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace sga::platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is a UTF-16 code unit on Windows");

// A NUL-terminated copy for a wide function.
inline std::wstring WideArg(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace sga::platform::win32
