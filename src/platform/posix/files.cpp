// Files by ANSI or UTF-16 path. The logic holds paths as ANSI text while the
// file system names files in UTF-8, so every path is turned into UTF-8
// (through UTF-16) before it reaches the system.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace sga::platform {

namespace {

// Close-on-exec, so a child process the application starts never inherits
// the library's files.
std::string CloexecMode(const char* mode) {
    std::string m = mode != nullptr ? mode : "";
    if (m.find('e') == std::string::npos) {
        m.push_back('e');
    }
    return m;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

}  // namespace

std::string NativePathFromAnsi(const std::string& ansiPath) { return WideToUtf8(AnsiToWide(ansiPath)); }

std::string NativePathFromWide(std::u16string_view widePath) { return WideToUtf8(widePath); }

namespace {

// A folder is not a file: opening one fails, as it does on Windows, so that
// a folder given as a document is refused rather than read as empty.
FILE* OpenNative(const std::string& nativePath, const char* mode) {
    FILE* file = std::fopen(nativePath.c_str(), CloexecMode(mode).c_str());
    if (file == nullptr) return nullptr;
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

}  // namespace

FILE* OpenFileAnsi(const std::string& ansiPath, const char* mode) { return OpenNative(NativePathFromAnsi(ansiPath), mode); }

FILE* OpenFileWide(std::u16string_view widePath, const char* mode) { return OpenNative(NativePathFromWide(widePath), mode); }

bool PathExistsAnsi(const std::string& ansiPath) {
    struct stat st {};
    return stat(NativePathFromAnsi(ansiPath).c_str(), &st) == 0;
}

bool CopyFileNoOverwrite(std::u16string_view from, std::u16string_view to) {
    const std::string source = NativePathFromWide(from);
    const std::string target = NativePathFromWide(to);
    // Non-blocking, so that a pipe given as the source is refused below
    // instead of waiting for a writer.
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL: an existing target (or a symbolic link in its place) makes the
    // copy fail and is never touched. The copy is the user's alone, whatever
    // the source allows: it lands in the temporary folder beside the log.
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    static constexpr std::size_t kBlock = 64 * 1024;
    char* buffer = new (std::nothrow) char[kBlock];
    if (buffer == nullptr) {
        ok = false;
    }
    while (ok) {
        const ssize_t n = read(in, buffer, kBlock);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
        } else if (n == 0) {
            break;
        } else if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
            ok = false;
        }
    }
    delete[] buffer;
    close(in);
    if (close(out) != 0) {
        ok = false;
    }
    if (!ok) {
        unlink(target.c_str());  // the partial copy is ours: we created it
    }
    return ok;
}

bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes, bool durable) {
    if (nativePath.empty()) {
        return false;
    }
    // Only a regular file is replaced. The rename below would replace a
    // symbolic link itself rather than write through it, but the link's
    // place is not ours to take; if one appears after this check, the
    // rename still never writes to what it points at.
    struct stat st {};
    const bool exists = lstat(nativePath.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A unique name beside the target, so the final rename stays within one
    // file system and readers only ever see the old or the new file whole.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = nativePath + ".tmp" + std::to_string(static_cast<long>(getpid())) + "." +
               std::to_string(counter.fetch_add(1));
        // A new file is the user's alone (cookies and settings live in
        // these); O_EXCL never opens an existing name or follows a link.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && (!durable || fsync(fd) == 0);
    if (close(fd) != 0) {
        ok = false;
    }
    if (ok && rename(temp.c_str(), nativePath.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    if (durable) {
        // Make the rename itself durable; the file is complete either way.
        const int dir = open(DirectoryOf(nativePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return true;
}

FILE* OpenPrivateFile(std::u16string_view widePath, PrivateFileStart start) {
    const std::string path = NativePathFromWide(widePath);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // O_NOFOLLOW: a symbolic link planted under the file's name is refused,
    // not written through. O_NONBLOCK: a pipe of that name cannot hold the
    // open until someone reads it. No O_TRUNC: nothing is emptied before it
    // is known to be a regular file.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (start == PrivateFileStart::Append) {
        flags |= O_APPEND;
    }
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // Writes block as usual from here on.
    const int status = fcntl(fd, F_GETFL);
    bool ok = status != -1 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
    if (ok && start == PrivateFileStart::Empty) {
        ok = ftruncate(fd, 0) == 0;
    }
    FILE* file = ok ? fdopen(fd, start == PrivateFileStart::Append ? "ab" : "wb") : nullptr;
    if (file == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

bool OpenFileSize(FILE* file, std::uint64_t* size) {
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace sga::platform
