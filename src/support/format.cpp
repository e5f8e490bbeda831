#include "support/format.h"

#include <cstdarg>
#include <cstdio>

namespace sga {

namespace {

constexpr std::size_t kFirstBufferSize = 256;
constexpr std::size_t kDoublingLimit = 4096;
constexpr std::size_t kLinearStep = 1024;

std::size_t NextBufferSize(std::size_t size) {
    return size < kDoublingLimit ? size * 2 : size + kLinearStep;
}

std::string FormatAllocV(std::vector<std::size_t>* sizesTried, const char* format, va_list args) {
    if (sizesTried != nullptr) {
        sizesTried->clear();
    }
    if (format == nullptr) {
        return std::string();
    }

    std::size_t size = kFirstBufferSize;
    std::string buffer(size, '\0');
    va_list first;
    va_copy(first, args);
    const int needed = std::vsnprintf(&buffer[0], size, format, first);
    va_end(first);
    if (sizesTried != nullptr) {
        sizesTried->push_back(size);
    }
    // A formatting error (for instance a wide argument the locale cannot
    // represent) gives no text; growing the buffer would never make it fit.
    if (needed < 0) {
        return std::string();
    }
    const std::size_t length = static_cast<std::size_t>(needed);
    if (length < size) {
        buffer.resize(length);
        return buffer;
    }

    // The formatter has told us the length, so only the buffer that finally
    // holds it is formatted into; the sizes in between follow the growth rule.
    while (length >= size) {
        size = NextBufferSize(size);
        if (sizesTried != nullptr) {
            sizesTried->push_back(size);
        }
    }
    buffer.assign(size, '\0');
    va_list second;
    va_copy(second, args);
    const int written = std::vsnprintf(&buffer[0], size, format, second);
    va_end(second);
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        return std::string();
    }
    buffer.resize(static_cast<std::size_t>(written));
    return buffer;
}

}  // namespace

std::string FormatAlloc(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatAllocV(nullptr, format, args);
    va_end(args);
    return text;
}

std::string FormatAllocSizes(std::vector<std::size_t>* sizesTried, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatAllocV(sizesTried, format, args);
    va_end(args);
    return text;
}

}  // namespace sga
