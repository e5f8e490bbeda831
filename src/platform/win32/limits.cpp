// The process's bound on open sockets. Windows sets no per-process limit on
// sockets (the C runtime's streams, _getmaxstdio, bound files only, not
// sockets); what bounds a client's connections is the system's range of
// dynamic ports, one per outgoing connection: 16,384 ports (49152-65535)
// by default since Windows Vista. The budget is that range, shared with
// the rest of the system, so it is a ceiling rather than a promise.

#include "platform/platform.h"

namespace sga::platform {

namespace {

constexpr std::size_t kDynamicPorts = 65536 - 49152;

}  // namespace

std::size_t DescriptorLimit() { return kDynamicPorts; }

}  // namespace sga::platform
