/*
 * Reads an environment variable, telling unset (false) from set but empty (true).
 */
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace sga::platform {

bool EnvironmentValue(const char* name, std::string* value) {
    const char* found = name != nullptr ? std::getenv(name) : nullptr;
    // On failure `*value` keeps its old contents.
    if (found == nullptr) return false;
    *value = found;
    return true;
}

}  // namespace sga::platform
