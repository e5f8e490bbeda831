// Action paths of the seal-management server, by event number.
#pragma once

namespace sga {

// The action appended to "/kssign/rest/" for a seal-management event, or ""
// for an event that has none.
const char* SealManageAction(int eventNumber);

}  // namespace sga
