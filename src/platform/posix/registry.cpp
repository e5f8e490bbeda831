// Registry values under HKEY_LOCAL_MACHINE, kept on Linux in an INI-style
// file: one section per key path, e.g.
//   [HKEY_LOCAL_MACHINE\Software\Norvanta\Setting]
//   KSOpenAPIPath=/etc/sga/KsOpenApi.ini
// The file is $SGA_REGISTRY_FILE when set and not empty, otherwise
// /etc/sga/registry.ini. Key paths and value names match without regard to
// case, as registry names do; a missing file means the key does not open.

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace sga::platform {

namespace {

std::string RegistryFile() {
    const char* file = std::getenv("SGA_REGISTRY_FILE");
    if (file != nullptr && file[0] != '\0') return file;
    return "/etc/sga/registry.ini";
}

}  // namespace

bool RegistryReadLocalMachine(const std::string& keyPath, const std::string& valueName, std::string* value) {
    std::string found;
    if (!IniFindValue(RegistryFile(), "HKEY_LOCAL_MACHINE\\" + keyPath, valueName, &found)) return false;
    if (value != nullptr) *value = found;
    return true;
}

}  // namespace sga::platform
