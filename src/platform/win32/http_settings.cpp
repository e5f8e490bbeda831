// How the HTTP library is set up on Windows: the trace goes to the standard
// error stream unless SGA_HTTP_TRACE=0 (an application's standard error is
// not visible there), and servers are verified against the system's
// certificate store through Schannel.

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace sga::platform {

bool HttpTraceOnByDefault() { return true; }

bool HasStandardError() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

bool CertificateAuthorityFile(std::string*) { return false; }

}  // namespace sga::platform
