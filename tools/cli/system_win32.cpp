/*
 * Implements the system services on the Win32 API. File functions take paths in the ANSI form of
 * the calls, while LoadedLibrary works with wide paths and returns UTF-8. Text conversions call
 * the API twice, first for the length and then for the data. The one piece of shared state is the
 * interrupt callback, set by InstallInterruptHandler and run by OnConsoleControl; services with no
 * counterpart here answer false or null.
 */
#include <windows.h>
#include <winver.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "system.h"

namespace sgacli::sys {

namespace {

void (*g_onInterrupt)() = nullptr;

// Windows calls this on a thread of its own. FALSE passes the event on, so closing the console or
// Ctrl-Break keeps its default effect; TRUE stops Ctrl-C from ending the process.
BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT || g_onInterrupt == nullptr) return FALSE;
  g_onInterrupt();
  return TRUE;
}

std::wstring Wide(UINT page, const std::string& text) {
  // The length is passed explicitly, so n counts no terminator. Empty or unconvertible text gives
  // 0 and an empty result.
  const int n = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// Gives INVALID_FILE_ATTRIBUTES when the path cannot be examined; callers must test for that
// before any flag, because it has every bit set.
DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

}  // namespace

// GetTempPath reads TMP first.
const char* TempFolderVariable() { return "TMP"; }

bool SetEnv(const char* name, const std::string& value, bool overwrite) {
  // With no buffer the call returns the size needed, terminator included, so even a variable with
  // an empty value gives 1 and is kept.
  if (!overwrite && GetEnvironmentVariableA(name, nullptr, 0) != 0) return true;
  // Goes through the C runtime so that both its own copy, which getenv reads, and the process
  // environment change.
  return _putenv_s(name, value.c_str()) == 0;
}

bool MakeOwnFolder(const std::string& path, std::string* error) {
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = path + ": cannot create the folder";
    return false;
  }
  return true;
}

std::string AbsolutePath(const std::string& path, std::string* error) {
  char resolved[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, resolved, nullptr);
  // GetFullPathNameA only works on the text and does not look at the disk, hence the attribute
  // check. A result of MAX_PATH or more is the size needed, and resolved then holds no path.
  if (n == 0 || n >= MAX_PATH || Attributes(resolved) == INVALID_FILE_ATTRIBUTES) {
    *error = path + ": no such file or folder";
    return std::string();
  }
  return resolved;
}

bool IsFolder(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD a = Attributes(path);
  // Whatever exists and is not a folder counts as a file.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

double FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296. The high half is
  // widened before the shift, or its bits would be lost.
  return static_cast<double>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string MakeUniqueFolder(const std::string& base, std::string* error) {
  std::string root = base;
  if (root.empty()) {
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(MAX_PATH + 1, temp);
    // GetTempPathA returns 0 on failure, which leaves root empty, and the folder is then created
    // relative to the current one.
    root.assign(temp, n > MAX_PATH ? 0 : n);
  }
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = root + "sga-cli-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount() + attempt);
    // Creation fails for a name that exists, so success means the folder is new. A taken name
    // moves on to the next number; another error would only repeat, so the loop ends.
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  *error = "cannot create a private folder under " + root;
  return std::string();
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

bool ToAnsiCodePage(const std::string& utf8, std::string* ansi) {
  const std::wstring wide = Wide(CP_UTF8, utf8);
  BOOL lost = FALSE;
  // There is no direct conversion from UTF-8, so the text goes through UTF-16. lost is set when a
  // character had to be replaced by the default one.
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  // Zero length is a failure only if there was something to convert; empty input succeeds with an
  // empty result.
  if (lost || (n <= 0 && !wide.empty())) return false;
  ansi->assign(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &(*ansi)[0], n, nullptr, nullptr);
  return true;
}

bool HasRegistryFile() { return false; }

// The runtime's standard error stream is not a variable to replace here.
std::FILE* DivertStandardError(void (*)(void*, const char*, std::size_t), void*) { return nullptr; }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void InstallInterruptHandler(void (*onInterrupt)()) {
  // Set before the handler is registered, because OnConsoleControl declines Ctrl-C while there is
  // no callback.
  g_onInterrupt = onInterrupt;
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

bool LoadedLibrary(const void* address, std::string* path, std::string* version) {
  HMODULE module = nullptr;
  // The flags make the call read address as a place inside a module, not as a name, and leave the
  // reference count alone, so there is nothing to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module)) {
    return false;
  }
  wchar_t file[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, file, MAX_PATH);
  // A length of MAX_PATH means the name was cut off.
  if (length == 0 || length >= MAX_PATH) return false;
  const int n = WideCharToMultiByte(CP_UTF8, 0, file, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  path->assign(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, file, static_cast<int>(length), &(*path)[0], n, nullptr, nullptr);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  // From here on a false return still leaves *path filled in.
  if (size == 0) return false;
  std::string data(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // fixed points into data, so data must live until the version is read. Each 32-bit half packs
  // two numbers: 0x00010002 and 0x00030004 give "1.2.3", the fourth being left out.
  if (!GetFileVersionInfoW(file, 0, size, &data[0]) ||
      !VerQueryValueW(&data[0], L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  *version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
             std::to_string(HIWORD(fixed->dwFileVersionLS));
  return true;
}

}  // namespace sgacli::sys
