// The process's bound on open files and sockets. Windows sets none on
// sockets; the C runtime's streams are bounded (_getmaxstdio, 512 unless the
// application raised it), and every download or upload holds one.

#include <cstdio>

#include "platform/platform.h"

namespace sga::platform {

std::size_t DescriptorLimit() {
    const int streams = _getmaxstdio();
    return streams > 0 ? static_cast<std::size_t>(streams) : 0;
}

}  // namespace sga::platform
