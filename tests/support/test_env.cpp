#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_os.h"
#include "transport/loop/transport_waits.h"

namespace sgatest {

TestEnvironment::TestEnvironment() {
    root_ = MakeTestRoot();
    const char separator = root_.back();
    temp_ = root_ + "tmp" + separator;
    UseLibraryTempFolder(temp_);
    SetEnv("SGA_REGISTRY_FILE", RegistryPath());
    // A request that fails with an error code waits before its second
    // attempt; here that pause is short, so the suite does not spend minutes
    // in it. The tests of the pause itself set the real one back.
    sga::SetWaitsForTests({kTestRetryPauseMillis, sga::TransportWaits().stallMillis});
}

TestEnvironment::~TestEnvironment() {
    if (wroteRegistry_) RemoveRegistryKey(RegistryPath(), kSettingKey);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(root_), ignored);
}

void TestEnvironment::WriteIni(const std::string& content) const {
    std::ofstream(std::filesystem::u8path(IniPath()), std::ios::binary) << content;
}

void TestEnvironment::WriteRegistry(const std::string& iniPath) {
    wroteRegistry_ = true;
    SetRegistryValue(RegistryPath(), kSettingKey, "KSOpenAPIPath", iniPath);
}

std::string TestEnvironment::WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = root_ + name;
    // Paths are UTF-8 text; u8path names the same file on every system.
    std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
    return path;
}

std::string TestEnvironment::ReadFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string TestEnvironment::CurrentLogPath() const {
    const std::tm local = LocalNow();
    char name[64];
    std::snprintf(name, sizeof name, "ksopenapilog_%04d%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour);
    return temp_ + name;
}

}  // namespace sgatest
