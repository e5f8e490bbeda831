// The platform simulator as the stage sees it: faults set on purpose through
// its control path, and what it did with the requests to one path.
#pragma once

#include <string>

namespace field {

struct PathCounts {
    long requests = 0;  // requests that reached the platform
    long records = 0;   // requests the platform carried out (signed, recorded, ...)
};

class Platform {
public:
    Platform() = default;
    // url: its base URL; caFile: its certificate when it serves HTTPS.
    Platform(std::string url, std::string caFile);

    const std::string& url() const { return url_; }
    const std::string& caFile() const { return caFile_; }

    // Sets kinds ("delay:3000", "status:500", ...) on path; "" removes it.
    bool SetFault(const std::string& path, const std::string& kinds, std::string* error) const;
    bool ClearFaults(std::string* error) const;
    // Counts start again from zero (POST /sim/counts).
    bool ClearCounts(std::string* error) const;
    // GET /sim/counts: requests counted as they arrive, records as they are made.
    PathCounts Counts(const std::string& path) const;

private:
    bool Post(const std::string& controlPath, const std::string& body, std::string* error) const;

    std::string url_;
    std::string caFile_;
};

}  // namespace field
