// The application's result callbacks, by callback id.
#pragma once

#include <map>
#include <mutex>

#include "sga.h"

namespace sga {

class CallbackRegistry {
public:
    // Registers callback under a new id (1000, 1001, ...) and returns the id.
    int Register(ResultCallback callback);
    void Unregister(int id);
    // The callback registered under id, or null. Callers call it with no
    // lock held, so a callback may register or unregister callbacks itself.
    ResultCallback Find(int id) const;

private:
    mutable std::mutex mutex_;
    std::map<int, ResultCallback> callbacks_;
    int nextId_ = 1000;
};

}  // namespace sga
