#include "support/digest_cache.h"

#include "support/digest.h"

namespace sga {

std::string DigestCache::Md5Of(const std::string& first, const std::string& second) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (filled_ && first == first_ && second == second_) return digest_;
    }
    std::string digest = Md5Hex(first + second);
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = first;
    second_ = second;
    digest_ = digest;
    filled_ = true;
    return digest;
}

}  // namespace sga
