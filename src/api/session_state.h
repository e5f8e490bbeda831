// The session: token, login flag, login type, user names and the login
// certificate's fields. One lock guards them; readers take a snapshot. Every
// change publishes a new immutable snapshot, so a request takes the session
// by sharing it rather than by copying its texts under the lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace sga {

struct SessionSnapshot {
    std::string token;
    bool loggedIn = false;
    int loginType = 0;
    std::string userName;
    std::string certUserName;
    std::u16string certSerial;   // uppercase hexadecimal, most significant byte first
    std::string certCommonName;  // ANSI text
};

class SessionState {
public:
    SessionSnapshot Snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        SessionSnapshot copy = *data_;
        copy.loggedIn = loggedIn_.load();
        return copy;
    }
    // The session as the last change left it (its login flag is the one of
    // that moment; LoggedIn() is the current one).
    std::shared_ptr<const SessionSnapshot> Current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::string Token() const { return Current()->token; }
    bool LoggedIn() const { return loggedIn_.load(); }
    void SetLoggedIn(bool value) { loggedIn_.store(value); }

    // Runs f(data) under the lock, for the login call and the answer step,
    // which change several members together; the changed copy becomes the
    // current snapshot.
    template <class F>
    auto Update(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto changed = std::make_shared<SessionSnapshot>(*data_);
        struct Publish {
            std::shared_ptr<const SessionSnapshot>& current;
            std::shared_ptr<SessionSnapshot>& changed;
            std::atomic<bool>& loggedIn;
            ~Publish() {
                changed->loggedIn = loggedIn.load();
                current = std::move(changed);
            }
        } publish{data_, changed, loggedIn_};
        return f(*changed, loggedIn_);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SessionSnapshot> data_ = std::make_shared<const SessionSnapshot>();
    std::atomic<bool> loggedIn_{false};
};

}  // namespace sga
