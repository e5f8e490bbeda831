// One request, owned by its worker from the moment the thread starts.
#pragma once

#include <optional>
#include <string>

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
    HttpMethod method = HttpMethod::Post;
};

// Tasks whose transfer is watched by the progress function and the stop
// request, and that have no overall time limit.
bool IsFileTransfer(int eventNumber);

}  // namespace sga
