// The multipart form of a file upload: file parts streamed from disk and
// text parts taken from the members of the task's JSON body.
#pragma once

#include <curl/curl.h>

#include "transport/request_task.h"

namespace sga {

// Builds the form for the task on handle and sets the task's upload path
// text. Returns null when the body does not parse (the request then goes out
// without a form). The caller owns the form (MimeForm). *unreadable is set
// when a file part names nothing that opens as a file (missing, a folder):
// the upload then fails with a read error before anything is sent, and the
// path text names what could not be read.
curl_mime* BuildForm(CURL* handle, RequestTask& task, bool* unreadable);

}  // namespace sga
