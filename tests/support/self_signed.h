// A self-signed certificate for 127.0.0.1, made in the process, for test
// servers that speak HTTPS.
#pragma once

#include <string>

namespace sgatest {

// Writes a new key and its certificate (PEM) to the two files; the
// certificate names 127.0.0.1 and can serve as its own authority.
void WriteSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath);

}  // namespace sgatest
