// What the simulator counted per path (GET/POST /sim/counts): every request
// on arrival, whatever a fault then did with it, and the records the
// platform made, so that a test can tell a request the platform acted on
// once from one it acted on twice or not at all.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/value.h>

#include <chrono>
#include <memory>
#include <string>

#include "sim_server.h"
#include "sim_util.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using sgasim::Md5Hex;

const char kEquipId[] = "0123456789abcdef0123456789abcdef";
const char kCodePath[] = "/openapi/rest/mobile/random";
const char kLoginPath[] = "/ksoauth2/authorize!login";

class SimCounts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(0, &error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_.Port());
  }

  Json::Value Paths() {
    auto res = client_->Get("/sim/counts");
    Json::Value v;
    EXPECT_TRUE(res && res->status == 200 && sgasim::ParseJson(res->body, &v)) << (res ? res->body : "no answer");
    EXPECT_EQ(v["errCode"].asInt(), 0);
    EXPECT_EQ(v["msg"].asString(), "ok");
    return v["paths"];
  }

  void Clear() {
    auto res = client_->Post("/sim/counts", "{\"clear\":true}", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  void SetFault(const std::string& path, const std::string& kinds) {
    sgasim::Fault fault;
    std::string error;
    ASSERT_TRUE(sgasim::ParseFault(kinds, &fault, &error)) << error;
    sim_.faults().Set(path, fault);
  }

  // A verification code for alice's mobile, asked before any login.
  static std::string CodeRequest() {
    Json::Value ask(Json::objectValue);
    ask["equipId"] = kEquipId;
    ask["token"] = "";
    ask["md5"] = Md5Hex(kEquipId);
    ask["mobile"] = "13800000000";
    return sgasim::WriteJson(ask);
  }

  static std::string LoginForm(const std::string& password) {
    return "project_id=demo&project_secret=s&equipId=" + std::string(kEquipId) +
           "&username=alice&userpwd=" + password + "&loginType=0";
  }

  sgasim::Simulator sim_{sgasim::DefaultSeed()};
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimCounts, RequestsCountOnArrivalAndRecordsWhenThePlatformActs) {
  const struct {
    const char* what;
    std::string path;
    std::string fault;
    std::string body;  // empty: a GET
    const char* type;
    int records;
  } cases[] = {
      {"a code sent", kCodePath, "", CodeRequest(), "application/json", 1},
      {"a session made", kLoginPath, "", LoginForm("secret"), "application/x-www-form-urlencoded", 1},
      {"a wrong password", kLoginPath, "", LoginForm("guess"), "application/x-www-form-urlencoded", 0},
      {"a read", "/ksmonitor/rest/app!getAPIInfo", "", "project_id=demo&project_secret=s&equipId=e",
       "application/x-www-form-urlencoded", 0},
      {"refused by the platform", "/openapi/rest/account/otherinfo", "", "{\"token\":\"t\"}", "application/json", 0},
      {"answered by a status", kCodePath, "status:503", CodeRequest(), "application/json", 0},
      {"answered with an errCode", kCodePath, "errcode:7", CodeRequest(), "application/json", 0},
      {"dropped", kCodePath, "drop", CodeRequest(), "application/json", 0},
      {"delayed, then handled", kCodePath, "delay:50", CodeRequest(), "application/json", 1},
      {"an unknown path", "/openapi/rest/nothing", "", "{}", "application/json", 0},
      {"a download that is not there", "/files/1/nothing.pdf", "", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.faults().Clear();
    if (!c.fault.empty()) SetFault(c.path, c.fault);
    ASSERT_NO_FATAL_FAILURE(Clear());
    if (c.body.empty()) {
      client_->Get(c.path.c_str());
    } else {
      client_->Post(c.path.c_str(), c.body, c.type);
    }
    const Json::Value paths = Paths();
    EXPECT_EQ(paths.size(), 1u) << sgasim::WriteJson(paths);
    EXPECT_EQ(paths[c.path]["requests"].asInt(), 1) << sgasim::WriteJson(paths);
    EXPECT_EQ(paths[c.path]["records"].asInt(), c.records) << sgasim::WriteJson(paths);
  }

  // Counts add up until they are cleared, and a body that asks for nothing
  // known clears nothing.
  sim_.faults().Clear();
  client_->Post(kCodePath, CodeRequest(), "application/json");
  client_->Post(kCodePath, CodeRequest(), "application/json");
  auto refused = client_->Post("/sim/counts", "{\"clear\":false}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(Paths()[kCodePath]["records"].asInt(), 2);
  ASSERT_NO_FATAL_FAILURE(Clear());
  EXPECT_EQ(Paths().size(), 0u);
}

TEST_F(SimCounts, ADelayedWriteIsDoneEvenWhenItsClientHasGoneAway) {
  SetFault(kCodePath, "delay:1500");
  httplib::Client impatient("127.0.0.1", sim_.Port());
  impatient.set_read_timeout(0, 200 * 1000);
  auto res = impatient.Post(kCodePath, CodeRequest(), "application/json");
  EXPECT_FALSE(res) << "answered before the delay";
  impatient.stop();
  // The platform did it anyway, once its time had come, as a real one
  // behind a gateway that gave up would.
  EXPECT_TRUE(sgatest::WaitUntil([&] { return Paths()[kCodePath]["records"].asInt() == 1; }, 20000ms))
      << sgasim::WriteJson(Paths());
  EXPECT_EQ(Paths()[kCodePath]["requests"].asInt(), 1);
}

}  // namespace
