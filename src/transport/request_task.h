// One request as the operation handed it over: what the transport sends,
// and to whom the outcome goes.
#pragma once

#include <optional>
#include <string>

#include "transport/transfer_stop.h"

namespace sga {

class CHttpCurlHost;

enum class HttpMethod { Post, Get };

// Content kinds select the Content-Type line a request carries.
enum ContentKind : int {
    kContentNone = 0,
    kContentJson = 8,
    kContentMultipart = 10,
};

struct RequestTask {
    int eventNumber = 0;
    CHttpCurlHost* host = nullptr;
    int contentKind = 0;
    std::optional<std::u16string> uploadPath;  // local file of a multipart post
    std::string uploadFieldName;               // "file" unless the operation names one
    std::string url;
    std::string body;        // ANSI text as the operation composed it
    int callbackId = 0;
    std::string uploadPathText;  // ANSI; named in failure messages
    std::string uploadSourceText;  // ANSI form of the upload path, for a stopped upload's message
    std::string bodyAsSent;      // UTF-8 for a post, unchanged for the download
    // The download's local file as the application named it: the file is
    // opened by this full name; its ANSI form (in the body) is what is
    // reported.
    std::u16string downloadPath;
    HttpMethod method = HttpMethod::Post;
    // A read may be sent twice; a write reaches the platform at most once.
    bool repeatable = false;
    // File transfers: the stop mark taken when the task was handed over; a
    // stop requested after it stops the transfer.
    bool fileTransfer = false;
    TransferStop::Mark stopMark = 0;
};

}  // namespace sga
