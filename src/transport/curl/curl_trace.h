// The HTTP library's trace, on the standard error stream, with credentials
// hidden: Cookie, Set-Cookie and Authorization values become "***", so do the
// user and password of any URL, and no request or answer body is traced. SGA_HTTP_TRACE=1 turns it on, 0 off;
// otherwise the platform decides (off on Linux, where a library is silent
// unless asked; on on Windows).
#pragma once

#include <curl/curl.h>

#include <string>

namespace sga {

// Turns the trace on for handle; the HTTP library's code when it refuses an
// option.
CURLcode InstallTrace(CURL* handle);
// A line of the library's own in the trace, for what the HTTP library's
// lines do not say (why an answer became a failure, a transfer's steps).
void TraceNote(const std::string& text);
// Whether a value of SGA_HTTP_TRACE (null: not set) asks for the trace.
bool TraceWanted(const char* setting);
// Whether the trace is on: the setting as it is now, and a standard error
// to write to (a program without one, a GUI program on Windows, pays
// nothing for a trace nobody could read).
bool TraceWanted();
// A header block with the values of credential headers replaced.
std::string MaskTraceHeaders(const std::string& headers);
// An informational line with the quoted cookie values it names replaced.
std::string MaskTraceCookieNotes(const std::string& text);
// An informational line with the user name it names replaced.
std::string MaskTraceUserNotes(const std::string& text);
// Text with the user and password of every URL in it replaced by "***"
// (a proxy URL from the environment, which the library's own lines print).
std::string MaskUrlCredentials(const std::string& text);

}  // namespace sga
