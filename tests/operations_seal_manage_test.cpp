// The encryption-certificate list collected step by step: Init, Update and
// Finish with right and wrong handles, missing codes, an empty list, a closed
// and a reopened list, and the list request each accepted Finish sends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sga.h"
#include "support/session_fixture.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;

namespace {

class CertListTest : public sgatest::SessionFixture {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kSealManagement)); }
};

TEST_F(CertListTest, UpdateAndFinishBeforeAnyInitFindNoList) {
    EXPECT_EQ(SGA_GetEncryptCert_Update(1, u"A100", 2), SGA_NO_SUCH_KIND);
    EXPECT_EQ(SGA_GetEncryptCert_Finish(1), SGA_NO_SUCH_KIND);
    // The code is checked before the list.
    EXPECT_EQ(SGA_GetEncryptCert_Update(1, nullptr, 2), SGA_MISSING_ARGUMENT);
    EXPECT_EQ(SGA_GetEncryptCert_Finish(0), SGA_NO_SUCH_KIND);
}

// One step of a scenario and its result.
struct Step {
    enum Kind { Init, InitNullPointer, Update, Finish } kind;
    int handle;
    const char16_t* code;
    int type;
    int result;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> bodies;  // the requests the scenario sends, in order
};

std::string ListBody(const std::string& receivers) { return "{\"receiverList\":[" + receivers + "],\"token\":\"\"}\n"; }

TEST_F(CertListTest, StateMachine) {
    const int ok = 0;
    const int none = SGA_NO_SUCH_KIND;
    const int missing = SGA_MISSING_ARGUMENT;
    const std::vector<Scenario> scenarios = {
        {"wrong handle and missing code after Init",
         {{Step::Init, 0, nullptr, 0, ok},
          {Step::Update, 2, u"A100", 2, none},
          {Step::Update, 1, nullptr, 2, missing},
          {Step::Update, 1, u"", 2, missing},
          {Step::Update, 2, nullptr, 2, missing},
          {Step::Update, 1, u"A100", 2, ok},
          {Step::Finish, 2, nullptr, 0, none},
          {Step::Finish, 0, nullptr, 0, none},
          {Step::Finish, 1, nullptr, 0, ok}},
         {ListBody("{\"code\":\"A100\",\"type\":2}")}},
        {"Finish on an empty list keeps it open",
         {{Step::Init, 0, nullptr, 0, ok},
          {Step::Finish, 1, nullptr, 0, none},
          {Step::Update, 1, u"A100", 2, ok},
          {Step::Finish, 1, nullptr, 0, ok}},
         {ListBody("{\"code\":\"A100\",\"type\":2}")}},
        {"two receivers in call order, then the list is closed",
         {{Step::Init, 0, nullptr, 0, ok},
          {Step::Update, 1, u"A100", 2, ok},
          {Step::Update, 1, u"B200", 1, ok},
          {Step::Finish, 1, nullptr, 0, ok},
          {Step::Finish, 1, nullptr, 0, none},
          {Step::Update, 1, u"C300", 1, none},
          {Step::Finish, 1, nullptr, 0, none}},
         {ListBody("{\"code\":\"A100\",\"type\":2},{\"code\":\"B200\",\"type\":1}")}},
        {"Init empties the list",
         {{Step::Init, 0, nullptr, 0, ok},
          {Step::Update, 1, u"A100", 2, ok},
          {Step::Init, 0, nullptr, 0, ok},
          {Step::Update, 1, u"B200", 1, ok},
          {Step::Finish, 1, nullptr, 0, ok}},
         {ListBody("{\"code\":\"B200\",\"type\":1}")}},
        {"Init reopens a closed list, also through a null pointer",
         {{Step::Init, 0, nullptr, 0, ok},
          {Step::Update, 1, u"A100", 2, ok},
          {Step::Finish, 1, nullptr, 0, ok},
          {Step::InitNullPointer, 0, nullptr, 0, ok},
          {Step::Finish, 1, nullptr, 0, none},
          {Step::Update, 1, u"合同", -5, ok},
          {Step::Finish, 1, nullptr, 0, ok}},
         {ListBody("{\"code\":\"A100\",\"type\":2}"), ListBody("{\"code\":\"合同\",\"type\":-5}")}},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        server_.Clear();
        CallbackRecorder::Instance().Clear();
        std::size_t sent = 0;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = scenario.steps[i];
            switch (step.kind) {
                case Step::Init: {
                    int handle = 0;
                    EXPECT_EQ(SGA_GetEncryptCert_Init(&handle), step.result);
                    EXPECT_EQ(handle, 1);
                    break;
                }
                case Step::InitNullPointer: EXPECT_EQ(SGA_GetEncryptCert_Init(nullptr), step.result); break;
                case Step::Update:
                    EXPECT_EQ(SGA_GetEncryptCert_Update(step.handle, step.code, step.type), step.result);
                    break;
                case Step::Finish:
                    EXPECT_EQ(SGA_GetEncryptCert_Finish(step.handle), step.result);
                    if (step.result == 0) {
                        // Wait for each request, so the recorded order is the order of the calls.
                        ++sent;
                        ASSERT_TRUE(server_.WaitForRequests(sent, 20s));
                    }
                    break;
            }
        }
        ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(sent, 20s));
        const auto requests = server_.Requests();
        ASSERT_EQ(requests.size(), scenario.bodies.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].path, "/kssign/rest/account!getCerts");
            EXPECT_EQ(requests[i].body, scenario.bodies[i]);
        }
        for (const auto& event : CallbackRecorder::Instance().Events()) EXPECT_EQ(event.event, 35);
    }
}

}  // namespace
