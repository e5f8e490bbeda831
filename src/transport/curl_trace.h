// The HTTP library's trace, on the standard error stream, with credentials
// hidden: Cookie, Set-Cookie and Authorization values become "***", and no
// request or answer body is traced.
#pragma once

#include <curl/curl.h>

#include <string>

namespace sga {

// Turns the trace on for handle unless SGA_HTTP_TRACE is "0".
void InstallTrace(CURL* handle);
// A header block with the values of credential headers replaced.
std::string MaskTraceHeaders(const std::string& headers);
// An informational line with the quoted cookie values it names replaced.
std::string MaskTraceCookieNotes(const std::string& text);

}  // namespace sga
