/*
 * Points the library at a scripted server, initialises a project there and collects the library's
 * logs. Connect has to come before InitProject, which waits for the callback that Connect
 * registers.
 */
#include "support/session_fixture.h"

#include <filesystem>

#include "api/net_mgr.h"

namespace sgatest {

// Each call stands before "&& ok", so a failed address does not keep the later ones from being
// set.
bool PointAt(const ScriptedServer& server, unsigned routes, const std::string& loginPath) {
    const std::u16string hostPort = Wide("127.0.0.1:" + std::to_string(server.Port()));
    bool ok = true;
    if ((routes & kInitUrl) != 0) ok = SGA_SetInitUrl(Wide(server.Url("")).c_str(), 3) == 0 && ok;
    if ((routes & kHostPort) != 0) ok = SGA_SetInitUrl(hostPort.c_str(), 4) == 0 && ok;
    if (!loginPath.empty()) ok = SGA_SetInitUrl(Wide(loginPath).c_str(), 5) == 0 && ok;
    if ((routes & kSealManagement) != 0) ok = SGA_SetInitUrl(hostPort.c_str(), 6) == 0 && ok;
    return ok;
}

std::string ReadLogs(const TestEnvironment& env) {
    std::string all;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty string instead of an
    // exception. Files come in directory order, not necessarily by time.
    for (const auto& entry : std::filesystem::directory_iterator(env.TempFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ksopenapilog_", 0) == 0) all += TestEnvironment::ReadFile(env.TempFolder() + name);
    }
    return all;
}

bool SessionFixture::Connect(unsigned routes, const std::string& loginPath, ResultCallback callback) {
    int id = 0;
    const bool callbackSet = SGA_SetCallback(callback, &id, 0, 0) == 0;
    return PointAt(server_, routes, loginPath) && callbackSet;
}

// Clearing waits for the callback; otherwise a late one would be counted as the next call's. A
// failed ASSERT leaves only this function.
void SessionFixture::InitProject(const char16_t* id, const char16_t* secret) {
    ASSERT_EQ(SGA_Init(id, secret), 0);
    ASSERT_TRUE(recorder().WaitForCount(1, std::chrono::seconds(10)));
    recorder().Clear();
    server_.Clear();
    equipId_ = sga::Manager().project().EquipId();
}

sga::SessionSnapshot SessionFixture::Session() { return sga::Manager().session().Snapshot(); }

}  // namespace sgatest
