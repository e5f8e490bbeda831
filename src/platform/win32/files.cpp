// Files by ANSI or UTF-16 path. The logic holds paths as ANSI text, which is
// what Windows' ANSI file functions and the C runtime's fopen take, so an
// ANSI path is already the native one; UTF-16 paths use the wide functions.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace sga::platform {

namespace {

// "N": not inherited by child processes the application starts.
std::string NoInheritMode(const char* mode) {
    std::string m = mode != nullptr ? mode : "";
    if (m.find('N') == std::string::npos) m.push_back('N');
    return m;
}

bool IsFolderAnsi(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string NativePathFromAnsi(const std::string& ansiPath) { return ansiPath; }

std::string NativePathFromWide(std::u16string_view widePath) { return WideToAnsi(widePath); }

FILE* OpenFileAnsi(const std::string& ansiPath, const char* mode) {
    if (ansiPath.empty() || IsFolderAnsi(ansiPath)) return nullptr;
    return std::fopen(ansiPath.c_str(), NoInheritMode(mode).c_str());
}

FILE* OpenFileWide(std::u16string_view widePath, const char* mode) {
    const std::wstring path = win32::WideArg(widePath);
    if (path.empty()) return nullptr;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
    const std::string narrowMode = NoInheritMode(mode);
    const std::wstring wideMode(narrowMode.begin(), narrowMode.end());
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool PathExistsAnsi(const std::string& ansiPath) { return _access(ansiPath.c_str(), 0) == 0; }

bool CopyFileNoOverwrite(std::u16string_view from, std::u16string_view to) {
    const std::wstring source = win32::WideArg(from);
    const std::wstring target = win32::WideArg(to);
    return CopyFileW(source.c_str(), target.c_str(), TRUE) != 0;
}

bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes, bool durable) {
    if (nativePath.empty()) return false;
    // Only a regular file is replaced: not a folder, not a link or junction.
    const DWORD existing = GetFileAttributesA(nativePath.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    // A unique name beside the target, so the final move stays on one volume
    // and readers only ever see the old or the new file whole.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = nativePath + ".tmp" + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter.fetch_add(1));
        file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) != 0 && written > 0;
        done += written;
    }
    if (durable) ok = ok && FlushFileBuffers(file) != 0;
    if (!CloseHandle(file)) ok = false;
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    // A reader that has the file open (the C runtime's fopen does not share
    // deletion) keeps it from being replaced for as long as it reads: try
    // again for up to a second before giving up.
    for (int attempt = 0; ok; ++attempt) {
        if (MoveFileExA(temp.c_str(), nativePath.c_str(), moveFlags)) break;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 100) ok = false;
        else Sleep(10);
    }
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

FILE* OpenPrivateFile(std::u16string_view widePath, PrivateFileStart start) {
    const std::wstring path = win32::WideArg(widePath);
    if (path.empty()) return nullptr;
    // The link itself is opened, never what it points at (and then refused);
    // others may go on reading the file. A new file gets the folder's
    // inherited permissions: the user's temporary folder is the user's own.
    const DWORD access = start == PrivateFileStart::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
    HANDLE file = CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular || (start == PrivateFileStart::Empty && !SetEndOfFile(file))) {
        CloseHandle(file);
        return nullptr;
    }
    const int flags = _O_BINARY | (start == PrivateFileStart::Append ? _O_APPEND : 0);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, start == PrivateFileStart::Append ? "ab" : "wb");
    if (stream == nullptr) _close(fd);  // closes the handle too
    return stream;
}

bool OpenFileSize(FILE* file, std::uint64_t* size) {
    if (file == nullptr) return false;
    const __int64 length = _filelengthi64(_fileno(file));
    if (length < 0) return false;
    *size = static_cast<std::uint64_t>(length);
    return true;
}

}  // namespace sga::platform
