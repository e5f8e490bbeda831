// How the HTTP library is set up on Linux: its trace only when asked for, and
// a certificate-authority file the user may name in place of the system's.

#include <string>

#include <fcntl.h>

#include "platform/platform.h"

namespace sga::platform {

bool HttpTraceOnByDefault() { return false; }

bool HasStandardError() { return fcntl(2, F_GETFD) != -1; }

bool CertificateAuthorityFile(std::string* nativePath) {
    std::string value;
    if (!EnvironmentValue("SGA_CA_BUNDLE", &value) || value.empty()) return false;
    *nativePath = value;
    return true;
}

// OpenSSL verifies the chain and the host name during the handshake.
bool VerifiesServerChainItself() { return false; }

ServerChainVerdict VerifyServerChain(const void*, const std::string&, std::string*) {
    return ServerChainVerdict::NotHandled;
}

bool SystemProxy(std::string*, std::string*) { return false; }

}  // namespace sga::platform
