/*
 * Finds what was added to a growing file by remembering its size and later rereading it whole from
 * that offset.
 */
#include "field_logs.h"

#include <sstream>
#include <utility>

#include "field_process.h"

namespace field {

LogMark::LogMark(std::string path) : path_(std::move(path)), offset_(ReadFile(path_).size()) {}

std::vector<std::string> LogMark::LinesSince() const {
    const std::string text = ReadFile(path_);
    std::vector<std::string> lines;
    // The mark never moves, so a second call returns the same lines again and any newer ones; a
    // file now shorter than the mark gives none.
    std::size_t start = offset_;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

}  // namespace field
