#include "support/text.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace sga {

namespace {

std::u16string_view WideView(const char16_t* wide) { return std::u16string_view(wide); }

// Each thread gets its own result buffer, so a delivery thread converting an answer
// never overwrites the text an operation on another thread is still copying.
// It lives on the heap (allocated once per thread, on first use) rather than
// in thread-local storage proper, so threads that never convert anything, or
// that run on small stacks, do not pay 256 KiB each. `tlUsed` bounds the
// bytes any result has written, so clearing it costs what was used, not
// 256 KiB.
//
// Per-thread state of the library is trivially destructible: no
// thread_local has a destructor. Under mingw-w64's emulated thread-local
// storage such a destructor runs after the storage it reads has been freed.
// The library's own threads give the buffer back (ReleaseThreadBuffers)
// just before they end; for any other thread the platform frees it when the
// thread ends (platform::FreeAtThreadEnd).
thread_local char* tlAnsiBytes = nullptr;
thread_local std::size_t tlUsed = 0;

char* ThreadAnsiBuffer() {
    if (tlAnsiBytes == nullptr) {
        std::unique_ptr<char[]> bytes(new char[kAnsiBufferSize]());
        platform::FreeAtThreadEnd(bytes.get());
        tlAnsiBytes = bytes.release();
    }
    return tlAnsiBytes;
}

}  // namespace

const char* ToAnsi(WideText text) {
    const char16_t* wide = text.get();
    char* buffer = ThreadAnsiBuffer();
    // Every result below is written fully terminated, so clearing the first
    // byte is enough for an unconverted result to read as empty.
    buffer[0] = '\0';
    if (wide == nullptr) {
        return buffer;
    }
    const std::string ansi = platform::WideToAnsi(WideView(wide));
    // The size needed counts the terminator; the buffer must hold more than it.
    if (ansi.size() + 1 >= kAnsiBufferSize) {
        return buffer;
    }
    std::memcpy(buffer, ansi.data(), ansi.size());
    buffer[ansi.size()] = '\0';
    if (ansi.size() + 1 > tlUsed) tlUsed = ansi.size() + 1;
    return buffer;
}

void ClearThreadText() {
    if (tlUsed == 0) return;
    std::memset(tlAnsiBytes, 0, tlUsed);
    tlUsed = 0;
}

void ReleaseThreadBuffers() {
    if (tlAnsiBytes == nullptr) return;
    platform::FreeAtThreadEnd(nullptr);
    delete[] tlAnsiBytes;
    tlAnsiBytes = nullptr;
    tlUsed = 0;
}

std::optional<std::string> ToAnsiCopy(WideText text) {
    const char16_t* wide = text.get();
    if (wide == nullptr) {
        return std::nullopt;
    }
    return platform::WideToAnsi(WideView(wide));
}

std::optional<std::string> ToUtf8Copy(WideText text) {
    const char16_t* wide = text.get();
    if (wide == nullptr) {
        return std::nullopt;
    }
    return platform::WideToUtf8(WideView(wide));
}

std::optional<std::u16string> AnsiToWide(const char* narrow) {
    if (narrow == nullptr) {
        return std::nullopt;
    }
    return platform::AnsiToWide(std::string_view(narrow));
}

std::optional<std::u16string> Utf8ToWide(const char* narrow) {
    if (narrow == nullptr) {
        return std::nullopt;
    }
    return platform::Utf8ToWide(std::string_view(narrow));
}

std::string AnsiFrom(WideText text) {
    return std::string(ToAnsi(text));
}

std::string AnsiCopyOrEmpty(WideText text) {
    return ToAnsiCopy(text).value_or(std::string());
}

std::u16string WideCopy(WideText wide) {
    return wide.get() != nullptr ? std::u16string(wide.get()) : std::u16string();
}

std::u16string WideFromAnsi(const std::string& ansi) {
    return *AnsiToWide(ansi.c_str());
}

std::u16string WideFromUtf8(const std::string& utf8) {
    return *Utf8ToWide(utf8.c_str());
}

std::string Utf8FromAnsi(const std::string& ansi) {
    // ASCII is the same in both (most bodies are); the text ends at its
    // first NUL, as the conversion ends it.
    bool ascii = true;
    std::size_t length = 0;
    for (; length < ansi.size() && ansi[length] != '\0'; ++length)
        ascii = ascii && static_cast<unsigned char>(ansi[length]) < 0x80;
    if (ascii && platform::AnsiKeepsAscii()) return ansi.substr(0, length);
    return platform::WideToUtf8(WideFromAnsi(ansi));
}

std::string AnsiFromUtf8(const std::string& utf8) {
    return platform::WideToAnsi(WideFromUtf8(utf8));
}

std::string AnsiFromLiteral(const char* utf8Literal) {
    if (utf8Literal == nullptr) {
        return std::string();
    }
    return AnsiFromUtf8(std::string(utf8Literal));
}

}  // namespace sga
