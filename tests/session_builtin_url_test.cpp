// Rule-B operations whose entry is empty fall back to their built-in URL on
// the built-in server, whatever Host and Port hold. The built-in hosts are
// names of the reserved .invalid domain, so no request can reach a service
// on this machine or elsewhere: each request fails in name resolution, and
// the log's record of the failed request shows the URL it went to.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sga::Endpoint;
using sgatest::CallbackRecorder;
using sgatest::ReadLogs;

namespace {

struct BuiltinCase {
    const char* name;
    Endpoint entry;
    std::function<int()> call;
    int event;
    std::string url;
};
void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << c.name; }

class BuiltinUrl : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinUrl, EmptyEntryUsesTheBuiltinServer) {
    sgatest::TestEnvironment env;
    setenv("SGA_BUILTIN_SERVER_HOST", "builtin.invalid", 1);
    setenv("SGA_BUILTIN_CONVERT_HOST", "convert.invalid", 1);
    setenv("SGA_BUILTIN_MONITOR_HOST", "monitor.invalid", 1);
    // One short try per name server: without a reachable resolver the lookup
    // still fails within seconds instead of the resolver's default 20 s.
    setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
    sgatest::LoopbackServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    sgatest::PointAt(server, sgatest::kHostPort);
    sga::Manager().settings().Set(GetParam().entry, "");

    ASSERT_EQ(GetParam().call(), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(1, 20s));
    const auto event = CallbackRecorder::Instance().Events()[0];
    EXPECT_EQ(event.event, GetParam().event);
    EXPECT_EQ(event.code, 6);  // the name does not resolve
    EXPECT_TRUE(sgatest::WaitUntil([&] { return ReadLogs(env).find("[ERROR] " + GetParam().url + " [") != std::string::npos; }, 10s))
        << ReadLogs(env);
    EXPECT_EQ(server.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BuiltinUrl,
    ::testing::Values(
        BuiltinCase{"Login", Endpoint::LoginUrl, [] { return SGA_Login(u"u", u"p", 0); }, 2,
                    "http://builtin.invalid:82/ksoauth2/authorize!login"},
        BuiltinCase{"Logout", Endpoint::LogoutUrl, [] { return SGA_Logout(); }, 3,
                    "http://builtin.invalid/ksoauth2/access-token!deleteToken"},
        BuiltinCase{"ThirdPartyLogin", Endpoint::ThirdPartyLoginUrl, [] { return SGA_ThirdPartyLogin(u"k"); }, 32,
                    "http://builtin.invalid:8080/openapi/rest/authorize/appLogin"},
        BuiltinCase{"GetTokenByCode", Endpoint::GetTokenByCodeUrl, [] { return SGA_GetTokenByCode(u"c"); }, 33,
                    "http://builtin.invalid:8080/ksoauth2/access-token!getTokenByCode"},
        BuiltinCase{"SendMobileRandom", Endpoint::SendCodeMobileUrlSecond,
                    [] { return SGA_SendMobileRandom(u"139", 0, 0); }, 34,
                    "http://builtin.invalid:8080/openapi/rest/mobile/random"}),
    [](const ::testing::TestParamInfo<BuiltinCase>& info) { return std::string(info.param.name); });

}  // namespace
