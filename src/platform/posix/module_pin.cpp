#include "platform/platform.h"

namespace sga::platform {

// The shared library is linked with -z nodelete: dlclose never unmaps it.
bool PinModuleInMemory() { return true; }

}  // namespace sga::platform
