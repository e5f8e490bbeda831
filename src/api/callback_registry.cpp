#include "api/callback_registry.h"

namespace sga {

int CallbackRegistry::Register(ResultCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextId_++;
    callbacks_[id] = callback;
    return id;
}

void CallbackRegistry::Unregister(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_.erase(id);
}

ResultCallback CallbackRegistry::Find(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = callbacks_.find(id);
    return it == callbacks_.end() ? nullptr : it->second;
}

}  // namespace sga
