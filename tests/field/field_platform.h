// The platform simulator as the stage sees it: faults set on purpose through
// its control path, and what it did with the requests to one path.
#pragma once

#include <string>

#include "field_logs.h"

namespace field {

struct PathCounts {
    long requests = 0;  // requests that reached the platform
    long records = 0;   // requests the platform carried out (signed, recorded, ...)
};

class Platform {
public:
    Platform() = default;
    // url: its base URL; caFile: its certificate when it serves HTTPS;
    // requestLog: where its request log (standard error) goes.
    Platform(std::string url, std::string caFile, std::string requestLog);

    const std::string& url() const { return url_; }
    const std::string& caFile() const { return caFile_; }
    // Where the counts come from, for the table's heading.
    const char* countsSource() const { return countsPath_ ? "/sim/counts" : "its request log"; }

    // Sets kinds ("delay:3000", "status:500", ...) on path; "" removes it.
    bool SetFault(const std::string& path, const std::string& kinds, std::string* error) const;
    bool ClearFaults(std::string* error) const;
    // Counts start again from zero.
    bool ClearCounts(std::string* error);
    PathCounts Counts(const std::string& path) const;

private:
    bool Post(const std::string& controlPath, const std::string& body, std::string* error) const;

    std::string url_;
    std::string caFile_;
    std::string requestLog_;
    // A simulator without GET /sim/counts is counted from its request log.
    bool countsPath_ = false;
    LogMark countsFrom_;
};

}  // namespace field
