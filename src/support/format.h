// printf-style formatting into an owned string that grows as needed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sga {

// Formats like snprintf into buffers of 256 bytes, then doubled while below
// 4,096, then grown by 1,024. When sizesTried is given, it receives the
// buffer sizes used in order (for tests of the growth rule). A format that
// the formatter rejects (or a null format) gives the empty string.
std::string FormatAlloc(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatAllocSizes(std::vector<std::size_t>* sizesTried, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sga
