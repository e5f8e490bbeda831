/*
 * Redirects descriptor 2 to a file and keeps a duplicate of the original to put back on
 * destruction.
 */
#include "support/stderr_capture.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
// The C runtime's descriptors: binary, not inherited by child processes.
constexpr int kCaptureFlags = _O_BINARY | _O_NOINHERIT;
#else
#include <unistd.h>
constexpr int kCaptureFlags = O_CLOEXEC;
#endif

#include <cstdio>
#include <stdexcept>

#include "support/test_env.h"

namespace sgatest {

StderrCapture::StderrCapture(const std::string& file) : file_(file) {
    // Text buffered earlier belongs to the old stream, so it is flushed before the switch.
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kCaptureFlags, 0600);
    if (saved_ < 0 || fd < 0 || ::dup2(fd, 2) < 0) throw std::runtime_error("cannot capture stderr");
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // Flushes while descriptor 2 still leads to the file.
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
}

std::string StderrCapture::Text() const {
    std::fflush(stderr);
    return TestEnvironment::ReadFile(file_);
}

}  // namespace sgatest
