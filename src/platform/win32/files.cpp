// Files by ANSI or UTF-16 path. The logic holds paths as ANSI text, which is
// what Windows' ANSI file functions and the C runtime's fopen take, so an
// ANSI path is already the native one; UTF-16 paths use the wide functions.

#include <windows.h>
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

bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes) {
    if (nativePath.empty()) return false;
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
    ok = ok && FlushFileBuffers(file) != 0;
    if (!CloseHandle(file)) ok = false;
    if (ok) ok = MoveFileExA(temp.c_str(), nativePath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

}  // namespace sga::platform
