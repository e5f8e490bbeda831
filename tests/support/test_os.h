// What a test needs of the system beyond the library: one file per system
// (test_os_posix.cpp, test_os_win32.cpp).
#pragma once

#include <ctime>
#include <string>

namespace sgatest {

// A new private folder for one test; its path ends in the separator.
std::string MakeTestRoot();
// Points the library's temporary folder at `folder` (ending in the
// separator) and turns its HTTP trace off.
void UseLibraryTempFolder(const std::string& folder);
// HKEY_LOCAL_MACHINE\<keyPath> value `name` := value. Linux: the library's
// registry file at registryFile; Windows: the real registry (RegSetValueExA).
void SetRegistryValue(const std::string& registryFile, const std::string& keyPath, const std::string& name,
                      const std::string& value);
// Removes what SetRegistryValue wrote.
void RemoveRegistryKey(const std::string& registryFile, const std::string& keyPath);
std::tm LocalNow();
std::tm LocalTime(std::time_t when);
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

}  // namespace sgatest
