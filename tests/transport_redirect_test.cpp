// Redirects: a body that carries credentials never goes to a server the
// application did not name, loops end, nothing but http and https is read,
// and the GET of a download follows wherever it is sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/curl/redirect_guard.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::kLoginPath;
using sgatest::Wide;

namespace {

// The location goes into the header exactly as given, so a test can pass a full URL, a bare path
// or a file URL. The body is there only to show up if a redirect were delivered as the answer.
Answer RedirectTo(int status, const std::string& location) {
    Answer answer = Answer::Status(status, "{\"moved\":1}");
    answer.headers.push_back({"Location", location});
    return answer;
}

class RedirectTest : public sgatest::SessionFixture {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // connection.
    void SetUp() override { ASSERT_TRUE(Connect(sgatest::kHostPort, kLoginPath)); }

    // Waits for the first recorded event, so a test that logs in more than once must clear the
    // recorder before each call; otherwise the previous event satisfies the wait and is returned
    // again. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value, hence the guard against an empty list.
    sgatest::CallbackEvent LoginAnswer() {
        EXPECT_EQ(SGA_Login(u"alice", u"s3cret-pw", 0), 0);
        EXPECT_TRUE(recorder().WaitForCount(1, 10s));
        const auto events = recorder().Events();
        return events.empty() ? sgatest::CallbackEvent() : events[0];
    }
};

TEST_F(RedirectTest, LoginRedirectedWith307ToAnotherPortSendsItNothing) {
    // 307 and 308 are the statuses that make a client repeat the method and the body, here a login
    // form with the password in it.
    for (const int status : {307, 308}) {
        SCOPED_TRACE(status);
        recorder().Clear();
        server_.Clear();
        // Both servers are on the loopback host, so the port alone makes this one a different
        // origin.
        sgatest::LoopbackServer elsewhere;
        server_.Enqueue(kLoginPath, RedirectTo(status, elsewhere.Url("/collect")));
        const auto event = LoginAnswer();
        EXPECT_EQ(event.event, 2);
        // 47 is libcurl's CURLE_TOO_MANY_REDIRECTS; a refused redirect reports the same code as an
        // endless loop.
        EXPECT_EQ(event.code, 47);
        EXPECT_EQ(event.Utf8(), "网络连接失败:47\n");
        EXPECT_EQ(elsewhere.RequestCount(), 0u);
        // Not sent again either: a second attempt would meet the same redirect.
        EXPECT_EQ(server_.RequestCount(), 1u);
    }
}

// The HTTP library follows a Location however the head ends: a line that
// only begins with a carriage return, or the connection closing inside it.
TEST_F(RedirectTest, A307ToAnotherPortIsRefusedWhateverEndsItsHead) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "connection closed inside the head" : "head ended by CR CR LF");
        recorder().Clear();
        sgatest::LoopbackServer elsewhere;
        // A success answer, so that a redirect followed by mistake would not end in 47.
        elsewhere.SetDefaultAnswer(Answer::Ok("{\"errCode\":0}"));
        sgatest::RawHttpServer raw;
        Answer odd;
        // The Location line is complete in both cases; only what comes after it differs.
        odd.rawAnswer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + elsewhere.Url("/collect") + "\r\n";
        if (cut) {
            odd.lateBytes = "X-Cut: 1";
            odd.closeAfterLateBytes = true;
            // Released before the login starts, because LoginAnswer blocks until the result is in.
            raw.ReleaseLateBytes();
        } else {
            // The line that should be empty is CR CR LF instead of CR LF.
            odd.rawAnswer += "Content-Length: 0\r\n\r\r\n";
        }
        raw.SetDefaultAnswer(odd);
        ASSERT_TRUE(sgatest::PointAt(raw, sgatest::kHostPort, kLoginPath));
        const auto event = LoginAnswer();
        EXPECT_EQ(event.code, 47);
        EXPECT_EQ(elsewhere.RequestCount(), 0u);
    }
}

TEST_F(RedirectTest, A307ToTheSameOriginIsFollowedWithTheBody) {
    // A bare path resolves against the login's own URL, so scheme, host and port stay the same and
    // the body may be sent again.
    server_.Enqueue(kLoginPath, RedirectTo(307, "/ksoauth2/again"));
    server_.Enqueue("/ksoauth2/again", Answer::Ok("{\"errCode\":0,\"token\":\"t1\"}"));
    const auto event = LoginAnswer();
    EXPECT_EQ(event.code, 0);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/ksoauth2/again");
    EXPECT_EQ(requests[1].body, requests[0].body);
    // Two empty bodies would also be equal; finding the password field shows that the login form
    // itself was repeated.
    EXPECT_NE(requests[1].body.find("userpwd="), std::string::npos);
}

TEST_F(RedirectTest, A302ToAnotherHostBecomesAGetWithoutTheBody) {
    // For these statuses the HTTP library turns a POST into a GET and drops the body, so another
    // server may be visited without receiving the credentials.
    for (const int status : {301, 302, 303}) {
        SCOPED_TRACE(status);
        recorder().Clear();
        sgatest::LoopbackServer elsewhere;
        elsewhere.SetDefaultAnswer(Answer::Ok("{\"errCode\":0,\"token\":\"t2\"}"));
        server_.Enqueue(kLoginPath, RedirectTo(status, elsewhere.Url("/landing")));
        const auto event = LoginAnswer();
        EXPECT_EQ(event.code, 0);
        const auto requests = elsewhere.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].body, "");
    }
}

TEST_F(RedirectTest, RedirectLoopEndsAfterTenRedirectsWith47) {
    // A default answer, not a queued one, so the followed requests are redirected as well. The
    // target stays on the same origin, which leaves the redirect limit as the only thing that can
    // end the chain.
    server_.SetDefaultAnswer(RedirectTo(302, "/openapi/rest/account/info"));
    ASSERT_EQ(SGA_GetSelfInfo(), 0);
    ASSERT_TRUE(recorder().WaitForCount(1, 10s));
    const auto event = recorder().Events()[0];
    EXPECT_EQ(event.code, 47);
    EXPECT_EQ(event.Utf8(), "网络连接失败:47\n");
    // The original request and ten redirects; the request is not tried again.
    EXPECT_EQ(server_.RequestCount(), 11u);
}

TEST_F(RedirectTest, RedirectToALocalFileReadsNothing) {
    // The content looks like a platform answer, so it would reach the callback if the file were
    // read.
    const std::string secret = env_.WriteFile("secret.txt", "{\"private\":\"keep-me-local\"}");
    server_.SetDefaultAnswer(RedirectTo(302, "file://" + secret));
    ASSERT_EQ(SGA_GetSelfInfo(), 0);
    ASSERT_TRUE(recorder().WaitForCount(1, 10s));
    const auto event = recorder().Events()[0];
    EXPECT_EQ(event.code, 47);
    EXPECT_EQ(event.Utf8().find("keep-me-local"), std::string::npos);
    // One request means the refusal did not lead to a second attempt either.
    EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(RedirectTest, DownloadFollowsRedirectsToOtherServers) {
    sgatest::LoopbackServer mirror;
    mirror.SetDefaultAnswer(Answer::Ok("the file's bytes"));
    // The same status and change of port that a login is refused; a download is a GET with no body
    // to give away.
    server_.Enqueue("/file.bin", RedirectTo(307, mirror.Url("/mirror.bin")));
    const std::string local = env_.Root() + "got.bin";
    // Zero only means that the download was accepted; its outcome arrives through the callback.
    ASSERT_EQ(SGA_DownLoadFile(Wide(server_.Url("/file.bin")).c_str(), Wide(local).c_str()), 0);
    ASSERT_TRUE(recorder().WaitForCount(1, 10s));
    EXPECT_EQ(recorder().Events()[0].code, 0);
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(local), "the file's bytes");
    ASSERT_EQ(mirror.RequestCount(), 1u);
    EXPECT_EQ(mirror.Requests()[0].method, "GET");
}

// The rule itself, for the shapes a Location can take.
TEST(RedirectRule, WhichRedirectsAreFollowed) {
    struct Case {
        const char* from;
        long status;
        const char* location;
        // Describes the request, not the redirect: whether it has a body that a status keeping the
        // method would send again. With true, a 302 to b.example is still followed because it
        // becomes a GET, while a 307 there is not; with false, that 307 is followed too.
        bool bodyKept;
        bool follows;
    };
    // With a body to resend, scheme, host and port must all match once the Location is resolved:
    // "y" keeps all three, "//b.example/y" keeps only the scheme, and https on the same host
    // already differs. The last three rows are refused for their scheme, whatever the status or
    // body.
    const Case cases[] = {
        {"http://a.example:8080/x", 307, "http://a.example:8080/y", true, true},
        {"http://a.example:8080/x", 307, "/y?z=1", true, true},
        {"http://a.example:8080/x", 308, "y", true, true},
        {"http://a.example/x", 307, "http://A.EXAMPLE:80/y", true, true},  // same host, default port
        {"http://a.example:8080/x", 307, "http://a.example:8081/y", true, false},
        {"http://a.example:8080/x", 307, "http://b.example:8080/y", true, false},
        {"http://a.example/x", 308, "https://a.example/y", true, false},
        {"http://a.example/x", 307, "//b.example/y", true, false},
        {"http://a.example/x", 300, "http://b.example/y", true, false},  // resends the body too
        {"http://a.example/x", 302, "http://b.example/y", true, true},   // a GET without the body
        {"http://a.example/x", 303, "https://b.example/y", true, true},
        {"http://a.example/x", 307, "http://b.example/y", false, true},  // the download's GET
        {"http://a.example/x", 302, "file:///etc/passwd", false, false},
        {"http://a.example/x", 302, "ftp://a.example/f", false, false},
        {"http://a.example/x", 302, "gopher://a.example/", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.status) + " " + c.location);
        // The rule is asked directly with strings, so no server is needed and the example hosts
        // are never contacted.
        EXPECT_EQ(sga::RedirectGuard::MayFollow(c.from, c.status, c.location, c.bodyKept), c.follows);
    }
}

}  // namespace
