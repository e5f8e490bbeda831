// What SGA_Init records: the project credentials and the device identity.
#pragma once

#include <mutex>
#include <string>

namespace sga {

struct ProjectIdentity {
    std::string projectId;
    std::string projectSecret;
    std::string macText;
    std::string equipId;
};

class ProjectState {
public:
    ProjectIdentity Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::string EquipId() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_.equipId;
    }
    void Set(const ProjectIdentity& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        data_ = value;
    }

private:
    mutable std::mutex mutex_;
    ProjectIdentity data_;
};

}  // namespace sga
