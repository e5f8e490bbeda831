#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/test_os.h"

namespace sgatest {

std::string MakeTestRoot() {
  char pattern[] = "/tmp/sga-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::string(pattern) + "/";
}

void UseLibraryTempFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
  setenv("TMPDIR", folder.c_str(), 1);
  setenv("SGA_HTTP_TRACE", "0", 1);
}

// The file holds one section per key path; a test writes one key.
void SetRegistryValue(const std::string& registryFile, const std::string& keyPath, const std::string& name,
                      const std::string& value) {
  std::ofstream(registryFile, std::ios::binary) << "[HKEY_LOCAL_MACHINE\\" << keyPath << "]\n"
                                                << name << "=" << value << "\n";
  setenv("SGA_REGISTRY_FILE", registryFile.c_str(), 1);
}

void RemoveRegistryKey(const std::string& registryFile, const std::string&) { unlink(registryFile.c_str()); }

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::tm LocalNow() { return LocalTime(std::time(nullptr)); }

void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
void UnsetEnv(const char* name) { unsetenv(name); }

}  // namespace sgatest
