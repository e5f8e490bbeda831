// Collects what the process writes to its standard error stream (file
// descriptor 2) while it lives, and restores the stream afterwards.
#pragma once

#include <string>

namespace sgatest {

class StderrCapture {
public:
    explicit StderrCapture(const std::string& file);  // the bytes go to this file meanwhile
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Everything written so far.
    std::string Text() const;

private:
    std::string file_;
    int saved_ = -1;
};

}  // namespace sgatest
