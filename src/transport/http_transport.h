// Entry points of the transport: each request is handed to the event loop,
// and its outcome reaches the host exactly once, on a delivery thread.
#pragma once

#include <string>

#include "sga.h"

namespace sga {

class CHttpCurlHost;

// A post of body (ANSI text, re-encoded to UTF-8 for the wire). With an
// upload path the transfer sends a multipart form built from it and the body's
// members instead. Returns 0.
int HttpPost(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body, int contentKind,
             const char16_t* uploadPath = nullptr, const char* uploadFieldName = nullptr);
// A GET whose body holds the local file name as "fileName" (ANSI, for the
// answer); localPath is that file as the application named it, by which it
// is opened. Returns 0.
int HttpGet(CHttpCurlHost* host, int eventNumber, const std::string& url, const std::string& body,
            const std::u16string& localPath);

// The application asked for a stop: running file transfers act on it now,
// not only at their next progress call.
void NotifyStopRequested();

}  // namespace sga
