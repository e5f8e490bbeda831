// Base64 decoding (standard alphabet), used for certificates.
#pragma once

#include <string>
#include <string_view>

namespace sga {

// Stops at the first "=", at the first character outside the alphabet (so
// at the first line break), or at the end; a final group of 2 or 3
// characters gives 1 or 2 bytes, a single leftover character nothing.
// Never fails: text that is not Base64 gives fewer bytes or none.
std::string Base64Decode(std::string_view text);

}  // namespace sga
