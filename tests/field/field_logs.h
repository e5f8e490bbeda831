// Reading the logs that the programs of the stage append to: what was
// appended since a mark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace field {

class LogMark {
public:
    LogMark() = default;
    // Marks the end of the file as it stands now.
    explicit LogMark(std::string path);
    // The whole lines appended since the mark.
    std::vector<std::string> LinesSince() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::size_t offset_ = 0;
};

// The blank-separated words of a line.
std::vector<std::string> Words(const std::string& line);

}  // namespace field
