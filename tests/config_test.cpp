// Settings from the INI file and the registry, SGA_SetInitUrl, and the URL
// rules every operation composes its address by.
#include <gtest/gtest.h>

#include <string>

#include "api/net_mgr.h"
#include "config/endpoints.h"
#include "sga.h"
#include "support/test_env.h"
#include "operations/request_composer.h"

namespace {

using sga::Endpoint;

std::string RuleAUrl() {
    return sga::RequestComposer(sga::Manager(), 5).RuleA(Endpoint::GetAccountInfoUrl, "/openapi/rest/account/info").Url();
}

TEST(Config, WithoutAnyFileRuleAHasNoHostAndStoresTheDefaultPath) {
    sgatest::TestEnvironment env;
    EXPECT_EQ(RuleAUrl(), "http://:/openapi/rest/account/info");
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::GetAccountInfoUrl), "/openapi/rest/account/info");
    // INI defaults of the entries that have one.
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::ThirdPartyLoginUrl), "/openapi/rest/authorize/appLogin");
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::GetSealDownUrl), "/openapi/rest/file/getSealDownUrl");
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::MakeTempSeal), "/openapi/rest/seal/makeTempSeal");
}

TEST(Config, SetInitUrlTypes) {
    sgatest::TestEnvironment env;
    auto& settings = sga::Manager().settings();
    EXPECT_EQ(SGA_SetInitUrl(u"10.0.0.5:8080", 4), 0);
    EXPECT_EQ(RuleAUrl(), "http://10.0.0.5:8080/openapi/rest/account/info");
    EXPECT_EQ(SGA_SetInitUrl(u"10.0.0.9", 4), 0);  // no colon: nothing changes
    EXPECT_EQ(settings.Get(Endpoint::Host), "10.0.0.5");
    EXPECT_EQ(SGA_SetInitUrl(u"a:b:c", 4), 0);
    EXPECT_EQ(settings.Get(Endpoint::Host), "a");
    EXPECT_EQ(settings.Get(Endpoint::Port), "b:c");
    EXPECT_EQ(SGA_SetInitUrl(nullptr, 4), 0);
    EXPECT_EQ(settings.Get(Endpoint::Host), "a");

    EXPECT_EQ(SGA_SetInitUrl(u"10.0.0.7:9090", 6), 0);
    EXPECT_EQ(settings.Get(Endpoint::SealManageHost), "10.0.0.7");
    EXPECT_EQ(settings.Get(Endpoint::SealManagePort), "9090");
    EXPECT_EQ(sga::RequestComposer(sga::Manager(), 22).RuleC().Url(), "10.0.0.7:9090/kssign/rest/account!getExchangeCerts");

    EXPECT_EQ(SGA_SetInitUrl(u"https://r", 1), 0);
    EXPECT_EQ(SGA_SetInitUrl(u"https://n", 2), 0);
    EXPECT_EQ(SGA_SetInitUrl(u"10.0.0.7:9000", 3), 0);
    EXPECT_EQ(SGA_SetInitUrl(u"/login", 5), 0);
    EXPECT_EQ(settings.RedirectUri(), "https://r");
    EXPECT_EQ(settings.NotifyUri(), "https://n");
    EXPECT_EQ(settings.InitUrl(), "10.0.0.7:9000");
    EXPECT_EQ(settings.Get(Endpoint::LoginUrl), "/login");
    for (int type : {1, 2, 3, 5}) EXPECT_EQ(SGA_SetInitUrl(nullptr, type), 0);
    EXPECT_EQ(settings.RedirectUri(), "");
    EXPECT_EQ(settings.InitUrl(), "");
    EXPECT_EQ(settings.Get(Endpoint::LoginUrl), "");

    EXPECT_EQ(SGA_SetInitUrl(u"x", 7), 2300);
    EXPECT_EQ(SGA_SetInitUrl(u"x", 0), 2300);
}

TEST(Config, RuleAAndBTakeAWholeUrlWhereverHttpAppears) {
    sgatest::TestEnvironment env;
    env.WriteIni(
        "[OpenApiURL]\nHost=10.0.0.5\nPort=8080\nSignUrl=https://sign.example/x\nSignHashUrl=/path/with/http/inside\n");
    sga::CNetMgr& manager = sga::Manager();
    EXPECT_EQ(sga::RequestComposer(manager, 10).RuleA(Endpoint::SignUrl, "/d").Url(), "https://sign.example/x");
    EXPECT_EQ(sga::RequestComposer(manager, 11).RuleA(Endpoint::SignHashUrl, "/d").Url(), "/path/with/http/inside");
    // Rule B: an empty entry gives the built-in URL whatever Host and Port hold.
    setenv("SGA_BUILTIN_SERVER_HOST", "ignored-after-construction", 1);
    EXPECT_EQ(sga::RequestComposer(manager, 2)
                  .RuleB(Endpoint::LoginUrl, sga::BuiltinServer::Server, 82, "/ksoauth2/authorize!login")
                  .Url(),
              "http://auth.esign.example:82/ksoauth2/authorize!login");
    EXPECT_EQ(sga::RequestComposer(manager, 3)
                  .RuleB(Endpoint::LogoutUrl, sga::BuiltinServer::Server, 0, "/ksoauth2/access-token!deleteToken")
                  .Url(),
              "http://auth.esign.example/ksoauth2/access-token!deleteToken");
    manager.settings().Set(Endpoint::LoginUrl, "/mylogin");
    EXPECT_EQ(sga::RequestComposer(manager, 2).RuleB(Endpoint::LoginUrl, sga::BuiltinServer::Server, 82, "/x").Url(),
              "http://10.0.0.5:8080/mylogin");
    EXPECT_EQ(manager.settings().Get(Endpoint::LoginUrl), "/mylogin");
}

TEST(Config, BuiltinHostsComeFromTheEnvironmentAtConstruction) {
    sgatest::TestEnvironment env;
    setenv("SGA_BUILTIN_SERVER_HOST", "auth.test", 1);
    setenv("SGA_BUILTIN_CONVERT_HOST", "convert.test", 1);
    setenv("SGA_BUILTIN_MONITOR_HOST", "monitor.test", 1);
    const auto& settings = sga::Manager().settings();
    EXPECT_EQ(settings.BuiltinHost(sga::BuiltinServer::Server), "auth.test");
    EXPECT_EQ(settings.BuiltinHost(sga::BuiltinServer::Convert), "convert.test");
    EXPECT_EQ(settings.BuiltinHost(sga::BuiltinServer::Monitor), "monitor.test");
}

TEST(Config, IniKeysMatchWithoutCaseAndLongValuesAreCut) {
    sgatest::TestEnvironment env;
    const std::string longValue(1300, 'v');
    env.WriteIni("[openapiurl]\nsignUrl = /signed \nServerFlag=0\nAccPswType=1\nSaveFileUrl=" + longValue + "\n");
    const auto& settings = sga::Manager().settings();
    EXPECT_EQ(settings.Get(Endpoint::SignUrl), "/signed");
    EXPECT_EQ(settings.AccPswType(), 1);
    EXPECT_EQ(settings.Get(Endpoint::SaveFileUrl), std::string(1279, 'v'));
}

TEST(Config, RegistryValueNamesTheIniFile) {
    sgatest::TestEnvironment env;
    env.WriteIni("[OpenApiURL]\nHost=from-temp-folder\n");
    const std::string named = env.WriteFile("conf/named.ini", "[OpenApiURL]\nHost=from-registry\n");
    env.WriteRegistry(named);
    EXPECT_EQ(sga::Manager().settings().IniPath(), named);
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::Host), "from-registry");
}

TEST(Config, RegistryNamingNothingFallsBackToTheTemporaryFolder) {
    sgatest::TestEnvironment env;
    env.WriteIni("[OpenApiURL]\nHost=from-temp-folder\n");
    env.WriteRegistry(env.Root() + "missing.ini");
    EXPECT_EQ(sga::Manager().settings().IniPath(), env.IniPath());
    EXPECT_EQ(sga::Manager().settings().Get(Endpoint::Host), "from-temp-folder");
}

TEST(Config, EndpointTableRowsFollowTheirEntries) {
    for (std::size_t i = 0; i < sga::kEndpointCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(sga::kEndpointInfo[i].entry), i) << sga::kEndpointInfo[i].iniKey;
}

}  // namespace
