// How the HTTP library is set up on Windows: the trace goes to the standard
// error stream unless SGA_HTTP_TRACE=0 (an application's standard error is
// not visible there), and servers are verified against the system's
// certificate store through Schannel.

#include <string>

#include "platform/platform.h"

namespace sga::platform {

bool HttpTraceOnByDefault() { return true; }

bool CertificateAuthorityFile(std::string*) { return false; }

}  // namespace sga::platform
