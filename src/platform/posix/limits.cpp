// The process's descriptor limit.

#include <sys/resource.h>

#include "platform/platform.h"

namespace sga::platform {

std::size_t DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace sga::platform
