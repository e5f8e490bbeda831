#include "operations/cache_file_name.h"

#include <cstdio>

namespace sga {

std::u16string CacheFileName(const std::u16string& folder, const platform::LocalTime& now) {
    char name[64] = {};
    std::snprintf(name, sizeof name, "cache_%02d%02d%02d%02d.pdf", now.hour, now.minute, now.second, now.millisecond);
    // The name is ASCII, so each byte is one UTF-16 unit.
    std::u16string path = folder;
    for (const char* p = name; *p != '\0'; ++p) path.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return path;
}

}  // namespace sga
