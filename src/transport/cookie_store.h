// The process-wide cookie store behind "curlpost.cookie" in the temporary
// folder. Concurrent handles sharing one cookie jar file lose cookies, so the
// store is owned here under a lock: each handle is fed the stored cookies
// before its transfer and its cookies are merged back afterwards, and the
// file is rewritten whole each time.
#pragma once

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sga {

class CookieStore {
public:
    static CookieStore& Instance();

    // Enables the handle's cookie engine and gives it every stored cookie;
    // returns the keys it was given, for Collect.
    std::map<std::string, std::string> Feed(CURL* handle);
    // Merges what the transfer changed into the store (a cookie that was fed
    // but is gone was removed by the server) and rewrites the file. Cookies
    // the transfer left as fed are not written back, so a concurrent
    // transfer's newer value survives.
    void Collect(CURL* handle, const std::map<std::string, std::string>& fed);

    // The cookie file: the temporary folder (ANSI) followed by "curlpost.cookie".
    std::string Path();

private:
    void LoadOnce();
    void Save();

    std::mutex mutex_;
    bool loaded_ = false;
    std::string path_;
    std::map<std::string, std::string> lines_;  // key (domain, path, name) -> Netscape line
};

}  // namespace sga
