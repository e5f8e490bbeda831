// The MD5 of two texts joined, kept for the last pair asked: every request
// carries MD5(equipment id + session token), which changes only with a login
// or an initialisation, so it is worked out once per change rather than
// once per request.
#pragma once

#include <mutex>
#include <string>

namespace sga {

class DigestCache {
public:
    // Md5Hex(first + second).
    std::string Md5Of(const std::string& first, const std::string& second);

private:
    std::mutex mutex_;
    bool filled_ = false;
    std::string first_;
    std::string second_;
    std::string digest_;
};

}  // namespace sga
