#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "transport/transport_waits.h"

namespace sgatest {

TestEnvironment::TestEnvironment() {
    char pattern[] = "/tmp/sga-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::string(pattern) + "/";
    temp_ = root_ + "tmp/";
    if (mkdir(temp_.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
    setenv("TMPDIR", temp_.c_str(), 1);
    setenv("SGA_REGISTRY_FILE", RegistryPath().c_str(), 1);
    setenv("SGA_HTTP_TRACE", "0", 1);
    // A request that fails with an error code waits before its second
    // attempt; here that pause is short, so the suite does not spend minutes
    // in it. The tests of the pause itself set the real one back.
    sga::SetWaitsForTests({kTestRetryPauseMillis, sga::TransportWaits().stallMillis});
}

TestEnvironment::~TestEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TestEnvironment::WriteIni(const std::string& content) const {
    std::ofstream(IniPath(), std::ios::binary) << content;
}

void TestEnvironment::WriteRegistry(const std::string& iniPath) const {
    std::ofstream(RegistryPath(), std::ios::binary)
        << "[HKEY_LOCAL_MACHINE\\Software\\Norvanta\\Setting]\nKSOpenAPIPath=" << iniPath << "\n";
}

std::string TestEnvironment::WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = root_ + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TestEnvironment::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string TestEnvironment::CurrentLogPath() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "ksopenapilog_%04d%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour);
    return temp_ + name;
}

}  // namespace sgatest
