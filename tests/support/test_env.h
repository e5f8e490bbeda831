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
    // Creates /tmp/sga-test-XXXXXX with a private temporary folder inside and
    // points TMPDIR, SGA_REGISTRY_FILE and SGA_HTTP_TRACE at it; shortens the
    // library's retry pause to kTestRetryPauseMillis.
    TestEnvironment();
    ~TestEnvironment();  // removes the folder

    // The test's root folder and the library's temporary folder, ending in "/".
    const std::string& Root() const { return root_; }
    const std::string& TempFolder() const { return temp_; }
    // The INI file the library reads when the registry names none.
    std::string IniPath() const { return temp_ + "KsOpenApi.ini"; }
    // Writes an INI file (section text included) to IniPath().
    void WriteIni(const std::string& content) const;
    // Writes the registry file naming iniPath as KSOpenAPIPath.
    void WriteRegistry(const std::string& iniPath) const;
    std::string RegistryPath() const { return root_ + "registry.ini"; }
    // Writes bytes to a file under Root() and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    // The whole content of a file ("" when missing).
    static std::string ReadFile(const std::string& path);
    // The current hour's log file of the library.
    std::string CurrentLogPath() const;

private:
    std::string root_;
    std::string temp_;
};

}  // namespace sgatest
