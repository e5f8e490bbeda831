// A private environment for one test process: its own temporary folder, no
// registry file, no HTTP trace. Construct it before the first SGA_ call (the
// manager reads its settings when it is constructed).
#pragma once

#include <string>

namespace sgatest {

// The retry pause of the library in a test process (the real one is 3000 ms).
constexpr int kTestRetryPauseMillis = 50;

class TestEnvironment {
public:
    // Creates a private folder (/tmp/sga-test-XXXXXX on Linux) with the
    // library's temporary folder inside, and points TMPDIR (TMP and TEMP on
    // Windows), SGA_REGISTRY_FILE and SGA_HTTP_TRACE at it; shortens the
    // library's retry pause to kTestRetryPauseMillis.
    TestEnvironment();
    ~TestEnvironment();  // removes the folder

    // The test's root folder and the library's temporary folder, ending in
    // the separator ("/", or "\\" on Windows).
    const std::string& Root() const { return root_; }
    const std::string& TempFolder() const { return temp_; }
    // The INI file the library reads when the registry names none.
    std::string IniPath() const { return temp_ + "KsOpenApi.ini"; }
    // Writes an INI file (section text included) to IniPath().
    void WriteIni(const std::string& content) const;
    // Names iniPath as KSOpenAPIPath in the registry the library reads (the
    // registry file on Linux, the real registry on Windows; removed again
    // by the destructor).
    void WriteRegistry(const std::string& iniPath);
    std::string RegistryPath() const { return root_ + "registry.ini"; }
    // Writes bytes to a file under Root() and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    // The whole content of a file ("" when missing).
    static std::string ReadFile(const std::string& path);
    // The current hour's log file of the library.
    std::string CurrentLogPath() const;

    static constexpr const char* kSettingKey = "Software\\Norvanta\\Setting";

private:
    bool wroteRegistry_ = false;
    std::string root_;
    std::string temp_;
};

}  // namespace sgatest
