// Conversions between the application's UTF-16, the ANSI code page that the
// logic holds its texts in, and the UTF-8 of the wire.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sga.h"

namespace sga {

// Largest ANSI result of ToAnsi, terminator included, is kAnsiBufferSize - 1.
constexpr std::size_t kAnsiBufferSize = 262144;

// UTF-16 to ANSI into this thread's fixed buffer; valid until this thread's
// next ToAnsi. Null input, and input whose ANSI form needs kAnsiBufferSize
// bytes or more (terminator included), give the empty string.
const char* ToAnsi(const SGA_WCHAR* wide);
// Wipes what ToAnsi left in this thread's buffer: a worker thread that goes
// on to serve another request carries no text of the last one over.
void ClearThreadText();
// The same conversion without the limit; nullopt for null input.
std::optional<std::string> ToAnsiCopy(const SGA_WCHAR* wide);
// UTF-16 to UTF-8; nullopt for null input.
std::optional<std::string> ToUtf8Copy(const SGA_WCHAR* wide);
// ANSI to UTF-16; nullopt for null input.
std::optional<std::u16string> AnsiToWide(const char* narrow);
// UTF-8 to UTF-16; nullopt for null input.
std::optional<std::u16string> Utf8ToWide(const char* narrow);

// Convenience forms for owned strings. Like the pointer forms above, they
// convert the text up to its first NUL.
std::string AnsiFrom(const SGA_WCHAR* wide);          // ToAnsi, copied
std::string AnsiCopyOrEmpty(const SGA_WCHAR* wide);   // ToAnsiCopy, empty for null
std::u16string WideFromAnsi(const std::string& ansi);
std::u16string WideFromUtf8(const std::string& utf8);
std::string Utf8FromAnsi(const std::string& ansi);
std::string AnsiFromUtf8(const std::string& utf8);
// The library's own messages are held as UTF-8 literals; this gives their
// ANSI form for the places that hold them as ANSI text. Empty for null.
std::string AnsiFromLiteral(const char* utf8Literal);

}  // namespace sga
