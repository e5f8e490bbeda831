// Conversions between the application's UTF-16, the ANSI code page that the
// logic holds its texts in, and the UTF-8 of the wire.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

#include "sga.h"

namespace sga {

// Wide text as the helpers below take it: the application's SGA_WCHAR or
// the library's own char16_t. Both are UTF-16 code units (SGA_WCHAR is
// wchar_t on Windows, char16_t elsewhere); this is the one place where the
// application's type becomes the library's.
class WideText {
public:
    WideText(const char16_t* text) : text_(text) {}
    template <class C, std::enable_if_t<std::is_same_v<C, SGA_WCHAR> && !std::is_same_v<C, char16_t>, int> = 0>
    WideText(const C* text) : text_(reinterpret_cast<const char16_t*>(text)) {}
    const char16_t* get() const { return text_; }

private:
    const char16_t* text_;
};

// The library's text as the application receives it (valid while `text` lives).
inline const SGA_WCHAR* ApplicationText(const std::u16string& text) {
    return reinterpret_cast<const SGA_WCHAR*>(text.c_str());
}

// Largest ANSI result of ToAnsi, terminator included, is kAnsiBufferSize - 1.
constexpr std::size_t kAnsiBufferSize = 262144;

// UTF-16 to ANSI into this thread's fixed buffer; valid until this thread's
// next ToAnsi. Null input, and input whose ANSI form needs kAnsiBufferSize
// bytes or more (terminator included), give the empty string.
const char* ToAnsi(WideText wide);
// Wipes what ToAnsi left in this thread's buffer: a delivery thread that goes
// on to serve another request carries no text of the last one over.
void ClearThreadText();
// Frees this thread's conversion buffer. A thread of the library calls it
// just before it ends; a later ToAnsi on the same thread makes a new one.
void ReleaseThreadBuffers();
// The same conversion without the limit; nullopt for null input.
std::optional<std::string> ToAnsiCopy(WideText wide);
// UTF-16 to UTF-8; nullopt for null input.
std::optional<std::string> ToUtf8Copy(WideText wide);
// ANSI to UTF-16; nullopt for null input.
std::optional<std::u16string> AnsiToWide(const char* narrow);
// UTF-8 to UTF-16; nullopt for null input.
std::optional<std::u16string> Utf8ToWide(const char* narrow);

// Convenience forms for owned strings. Like the pointer forms above, they
// convert the text up to its first NUL.
std::string AnsiFrom(WideText wide);          // ToAnsi, copied
std::string AnsiCopyOrEmpty(WideText wide);   // ToAnsiCopy, empty for null
// A copy of the text up to its first NUL; empty for null.
std::u16string WideCopy(WideText wide);
std::u16string WideFromAnsi(const std::string& ansi);
std::u16string WideFromUtf8(const std::string& utf8);
std::string Utf8FromAnsi(const std::string& ansi);
std::string AnsiFromUtf8(const std::string& utf8);
// The library's own messages are held as UTF-8 literals; this gives their
// ANSI form for the places that hold them as ANSI text. Empty for null.
std::string AnsiFromLiteral(const char* utf8Literal);

}  // namespace sga
