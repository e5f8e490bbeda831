// The name under which a document refused by SGA_SendFile is copied.
#pragma once

#include <string>

#include "platform/platform.h"

namespace sga {

// folder followed by "cache_hhmmssmm.pdf" for the given local time; each
// field has at least two digits, so a millisecond of 100 or more prints
// with three.
std::u16string CacheFileName(const std::u16string& folder, const platform::LocalTime& now);

}  // namespace sga
