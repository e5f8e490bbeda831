#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/platform.h"
#include "support/test_os.h"
#include "transport/loop/event_loop.h"

namespace sgatest {

std::string MakeTestRoot() {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  // The test's own TMP may point below an earlier root; the roots stay
  // beside each other under the folder the process started with.
  static const std::string base(temp, n);
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string root = base + "sga-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount() + attempt) + "\\";
    if (CreateDirectoryA(root.c_str(), nullptr)) return root;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a test folder");
}

// GetTempPath takes TMP first, then TEMP.
void UseLibraryTempFolder(const std::string& folder) {
  if (!CreateDirectoryA(folder.c_str(), nullptr)) throw std::runtime_error("cannot create the temporary folder");
  SetEnv("TMP", folder);
  SetEnv("TEMP", folder);
  SetEnv("SGA_HTTP_TRACE", "0");
  // The test servers under Wine serve about a hundred connections at once;
  // the library would otherwise run a thousand transfers side by side (at most
  // 14 at once: under load they drop connections they have not answered).
  sga::EventLoop::SetReserveForTests(sga::platform::DescriptorLimit() > 16 ? sga::platform::DescriptorLimit() - 16 : 0);
}

void SetRegistryValue(const std::string&, const std::string& keyPath, const std::string& name,
                      const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != ERROR_SUCCESS) {
    throw std::runtime_error("RegCreateKeyA failed");
  }
  const LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExA failed");
}

void RemoveRegistryKey(const std::string&, const std::string& keyPath) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

std::tm LocalNow() { return LocalTime(std::time(nullptr)); }

void SetEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// _putenv_s with an empty value removes the variable.
void UnsetEnv(const char* name) { _putenv_s(name, ""); }

}  // namespace sgatest
