// Login and logout, third-party login and the login answer step.
#include "api/net_mgr.h"

namespace sga {

// Filled by the session operations; until then a login answer changes nothing.
void CNetMgr::HandleLoginAnswer(const char*) {}

}  // namespace sga
