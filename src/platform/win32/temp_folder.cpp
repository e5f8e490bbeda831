// The current user's temporary folder as GetTempPathW reports it (it ends
// in a backslash). It lies in the user's own profile, so unlike a shared
// /tmp it needs no private folder of the library's.

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace sga::platform {

namespace {

bool IsPlainFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A reparse point (a junction or link) could lead anywhere.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::wstring UserName() {
    wchar_t name[257] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (!GetUserNameW(name, &size)) return L"user";
    return name;
}

}  // namespace

std::u16string TempFolderWide() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return std::u16string();
    std::u16string folder = win32::FromWide(buffer, n);
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder.push_back(u'\\');
    return folder;
}

std::u16string PrivateTempFolderUnder(const std::string& base) {
    std::u16string dir = AnsiToWide(base);
    if (dir.empty()) return std::u16string();
    if (dir.back() != u'\\' && dir.back() != u'/') dir.push_back(u'\\');
    const std::wstring name = UserName();
    dir += win32::FromWide(name.data(), name.size()).insert(0, u"sga-");
    const std::wstring path = win32::WideArg(dir);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::u16string();
    }
    if (!IsPlainFolder(path)) return std::u16string();
    return dir + u"\\";
}

}  // namespace sga::platform
