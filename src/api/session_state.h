// The session: token, login flag, login type, user names and the login
// certificate's fields. One lock guards them; readers take a snapshot.
#pragma once

#include <atomic>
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
        SessionSnapshot copy = data_;
        copy.loggedIn = loggedIn_.load();
        return copy;
    }
    std::string Token() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_.token;
    }
    bool LoggedIn() const { return loggedIn_.load(); }
    void SetLoggedIn(bool value) { loggedIn_.store(value); }

    // Runs f(data) under the lock, for the login call and the answer step,
    // which change several members together.
    template <class F>
    auto Update(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(data_, loggedIn_);
    }

private:
    mutable std::mutex mutex_;
    SessionSnapshot data_;
    std::atomic<bool> loggedIn_{false};
};

}  // namespace sga
