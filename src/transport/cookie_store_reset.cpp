#include "transport/cookie_store.h"

namespace sga {

void CookieStore::ResetForTests() {
    // The write lock first, as Write takes them: a write in progress ends
    // before the store is emptied, and one that has not begun finds its
    // version already written and skips.
    std::lock_guard<std::mutex> writing(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = false;
    lines_ = std::make_shared<const Lines>();
    dirty_ = false;
    writtenVersion_ = version_;
}

}  // namespace sga
