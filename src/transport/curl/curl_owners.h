// Owners of the HTTP library's resources and of the download file, so that
// every path out of an attempt (an exception included) releases them.
#pragma once

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace sga {

struct MimeFree {
    void operator()(curl_mime* form) const { curl_mime_free(form); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};

using MimeForm = std::unique_ptr<curl_mime, MimeFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;  // also the cookie lists the library hands out
using OutputFile = std::unique_ptr<FILE, FileClose>;
using ParsedUrl = std::unique_ptr<CURLU, UrlFree>;
using CurlText = std::unique_ptr<char, CurlTextFree>;

}  // namespace sga
