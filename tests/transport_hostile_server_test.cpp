// What a broken or hostile server, or a hostile address, can no longer do:
// hand one request's answer to the next over a kept connection, make the
// library speak anything but http and https, or run it out of memory with an
// answer that decodes without end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sga.h"
#include "support/loopback_server.h"
#include "support/post_and_wait.h"
#include "support/raw_http_server.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "transport/loop/transport_waits.h"

using namespace std::chrono_literals;
using sgatest::Answer;
using sgatest::CallbackRecorder;

namespace {

// Bytes waiting unread in the receive queue of the loopback connection from
// clientPort to serverPort (from the kernel's table of TCP sockets).
std::size_t UnreadBytes(int clientPort, int serverPort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto port = [](const std::string& address) {
            const auto colon = address.find(':');
            return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
        };
        if (port(local) != clientPort || port(remote) != serverPort) continue;
        return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return 0;
}

std::string Http200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class KeptConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        int id = 0;
        SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    }
    // A first request whose answer the server follows, on the same connection
    // and once the application has its outcome, with late (and then, with
    // close, closes it); returns once those bytes wait unread at the client.
    void FirstAnswerThenLateBytes(const std::string& late, bool close) {
        Answer first = Answer::Ok("{\"n\":\"first\"}");
        first.lateBytes = late;
        first.closeAfterLateBytes = close;
        server_.Enqueue("/first", first);
        const auto event = sgatest::PostAndWait(server_.Url("/first"));
        ASSERT_EQ(event.code, 0);
        ASSERT_EQ(event.Utf8(), "{\"n\":\"first\"}");
        server_.ReleaseLateBytes();
        const int clientPort = server_.Requests().at(0).peerPort;
        ASSERT_TRUE(sgatest::WaitUntil([&] { return UnreadBytes(clientPort, server_.Port()) > 0; }, 10s));

    }
    sgatest::TestEnvironment env_;
    sgatest::RawHttpServer server_;
};

TEST_F(KeptConnectionTest, AnUnsolicitedSecondAnswerIsNeverTakenByTheNextRequest) {
    ASSERT_NO_FATAL_FAILURE(FirstAnswerThenLateBytes(Http200("{\"n\":\"stale\"}"), false));
    for (const char* path : {"/second", "/third"}) {
        server_.Enqueue(path, Answer::Ok(std::string("{\"n\":\"") + (path + 1) + "\"}"));
        const auto event = sgatest::PostAndWait(server_.Url(path));
        EXPECT_EQ(event.code, 0);
        EXPECT_EQ(event.Utf8(), std::string("{\"n\":\"") + (path + 1) + "\"}");
    }
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The second went out once, on a new connection, which the third kept.
    EXPECT_NE(requests[1].peerPort, requests[0].peerPort);
    EXPECT_EQ(requests[2].peerPort, requests[1].peerPort);
}

TEST_F(KeptConnectionTest, A408BeforeTheServerClosesAnIdleConnectionDoesNotReachAnUpload) {
    ASSERT_NO_FATAL_FAILURE(FirstAnswerThenLateBytes(
        "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true));
    // An upload has one attempt only: it must get its own answer at once.
    const std::string file = env_.WriteFile("doc.pdf", "%PDF-1.4 upload");
    server_.Enqueue("/upload", Answer::Ok("{\"errCode\":0,\"upload\":1}"));
    const std::u16string url = sgatest::Wide(server_.Url("/upload"));
    const std::u16string path = sgatest::Wide(file);
    const std::size_t before = CallbackRecorder::Instance().Count();
    ASSERT_EQ(SGA_UpLoadFile(url.c_str(), path.c_str(), u"file", u""), 0);
    ASSERT_TRUE(CallbackRecorder::Instance().WaitForCount(before + 1, 20s));
    const auto event = CallbackRecorder::Instance().Events()[before];
    EXPECT_EQ(event.event, 30);
    EXPECT_EQ(event.code, 0);
    EXPECT_EQ(event.Utf8(), "{\"errCode\":0,\"upload\":1}");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/upload");
    EXPECT_NE(requests[1].peerPort, requests[0].peerPort);
}

// An answer whose first header line is folded (a continuation of nothing)
// is refused by the HTTP library's header store. Before 8.1.0 that store
// kept a pointer to the last transfer's freed header across a handle's
// reset, so the same answer after any other on a reused handle read and
// freed it again. Each one now meets a handle of its own: the same outcome
// every time, whatever came before it on the connection.
TEST_F(KeptConnectionTest, AFoldedFirstHeaderLineGivesTheSameOutcomeWhateverCameBefore) {
    const std::string folded = "HTTP/1.1 200 OK\r\n folded: x\r\nContent-Length: 2\r\n\r\n{}";
    const std::string normal = "HTTP/1.1 200 OK\r\nX-Before: 1\r\nContent-Length: 2\r\n\r\n{}";
    // Normal, folded, normal, folded (each folded one tried twice), then
    // folded first on a new connection.
    const std::vector<bool> foldedSteps = {false, true, false, true};
    for (std::size_t i = 0; i < foldedSteps.size(); ++i) {
        const std::string path = "/step" + std::to_string(i);
        Answer answer;
        answer.rawAnswer = foldedSteps[i] ? folded : normal;
        server_.Enqueue(path, answer);
        if (foldedSteps[i]) server_.Enqueue(path, answer);
        const auto event = sgatest::PostAndWait(server_.Url(path));
        if (foldedSteps[i]) {
            EXPECT_EQ(event.code, 43) << path;
            EXPECT_EQ(event.Utf8(), "网络连接失败:43\n") << path;
        } else {
            EXPECT_EQ(event.code, 0) << path;
            EXPECT_EQ(event.Utf8(), "{}") << path;
        }
    }
    server_.CloseConnections();
    Answer answer;
    answer.rawAnswer = folded;
    server_.Enqueue("/again", answer);
    server_.Enqueue("/again", answer);
    EXPECT_EQ(sgatest::PostAndWait(server_.Url("/again")).code, 43);
    answer.rawAnswer = normal;
    server_.Enqueue("/last", answer);
    EXPECT_EQ(sgatest::PostAndWait(server_.Url("/last")).code, 0);
}

// ---- schemes ----

// A listener that counts the connections made to it.
class CountingListener {
public:
    CountingListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd entry{socket_, POLLIN, 0};
                if (::poll(&entry, 1, 20) <= 0) continue;
                const int client = ::accept(socket_, nullptr, nullptr);
                if (client < 0) continue;
                ++accepted_;
                ::close(client);
            }
        });
    }
    ~CountingListener() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    int Port() const { return port_; }
    // Connections accepted, and those still waiting in the backlog.
    int Accepted() const {
        pollfd entry{socket_, POLLIN, 0};
        return accepted_ + (::poll(&entry, 1, 0) > 0 ? 1 : 0);
    }

private:
    int port_ = 0;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

class SchemeTest : public sgatest::SessionFixture {
protected:
    void SetUp() override {
        sga::SetWaitsForTests({sgatest::kTestRetryPauseMillis, 20000});
        ASSERT_TRUE(Connect(sgatest::kHostPort | sgatest::kInitUrl, sgatest::kLoginPath));
        secret_ = env_.WriteFile("secret.txt", "{\"secret\":\"local file content\"}");
    }
    // The next outcome; nothing of the secret file in it.
    sgatest::CallbackEvent Outcome(std::size_t before) {
        EXPECT_TRUE(recorder().WaitForCount(before + 1, 20s));
        const auto events = recorder().Events();
        if (events.size() <= before) return {};
        EXPECT_EQ(events[before].Utf8().find("local file content"), std::string::npos);
        return events[before];
    }
    std::string secret_;
    CountingListener listener_;
};

TEST_F(SchemeTest, OtherSchemesInAnArgumentFailWithCode1AndOpenNothing) {
    const std::string target = env_.Root() + "copy.txt";
    const std::u16string source = sgatest::Wide("file://" + secret_);
    const std::u16string local = sgatest::Wide(target);
    std::size_t before = recorder().Count();
    ASSERT_EQ(SGA_DownLoadFile(source.c_str(), local.c_str()), 0);
    auto event = Outcome(before);
    EXPECT_EQ(event.code, 1);
    EXPECT_EQ(event.text, u"不支持的协议,由URL的头部指定\n");
    EXPECT_EQ(sgatest::TestEnvironment::ReadFile(target), "");  // the local file was not copied
    for (const char* scheme : {"ftp", "gopher"}) {
        SCOPED_TRACE(scheme);
        const std::u16string url =
            sgatest::Wide(std::string(scheme) + "://127.0.0.1:" + std::to_string(listener_.Port()) + "/x");
        const std::u16string file = sgatest::Wide(secret_);
        before = recorder().Count();
        ASSERT_EQ(SGA_UpLoadFile(url.c_str(), file.c_str(), u"file", u""), 0);
        event = Outcome(before);
        EXPECT_EQ(event.code, 1);
    }
    EXPECT_EQ(listener_.Accepted(), 0);
}

TEST_F(SchemeTest, OtherSchemesFromTheSettingsOrADiscoveryAnswerFailWithCode1) {
    // The seal-management server as the INI file or SGA_SetInitUrl names it.
    const std::u16string sealServer = sgatest::Wide("gopher://127.0.0.1:" + std::to_string(listener_.Port()));
    ASSERT_EQ(SGA_SetInitUrl(sealServer.c_str(), 6), 0);
    std::size_t before = recorder().Count();
    ASSERT_EQ(SGA_SearchByname(u"x"), 0);
    EXPECT_EQ(Outcome(before).code, 1);
    // An address the discovery answer gives.
    server_.SetDefaultAnswer(Answer::Ok("{\"errCode\":0,\"getAccountInfoUrl\":\"file://" + secret_ + "?http\"}"));
    before = recorder().Count();
    ASSERT_EQ(SGA_Init(u"proj", u"sec"), 0);
    ASSERT_EQ(Outcome(before).code, 0);
    server_.ResetAnswers();
    before = recorder().Count();
    ASSERT_EQ(SGA_GetSelfInfo(), 0);
    const auto event = Outcome(before);

    EXPECT_EQ(event.event, 5);
    EXPECT_EQ(event.code, 1);
    EXPECT_EQ(listener_.Accepted(), 0);
}

// ---- bounded answers ----

// Gzip of data (a gzip header, so that the HTTP library's decoder takes it).
std::string Gzip(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Deflate(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string WithEncoding(const std::string& encoding, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Encoding: " + encoding + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A server that encodes its answer unasked: the request names no encoding,
// the answer is decoded whole (no cut at its first NUL, none delivered raw),
// and one the library cannot decode fails with 61.
TEST(ContentEncoding, AnAnswerEncodedUnaskedIsDecodedOrFailsWith61) {
    sgatest::TestEnvironment env;
    sgatest::RawHttpServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string json = "{\"errCode\":0,\"msg\":\"\xE5\x90\x88\xE5\x90\x8C\",\"n\":\"" + std::string(3000, 'x') + "\"}";
    struct Case {
        const char* encoding;
        std::string body;
        int code;
    };
    const Case cases[] = {
        {"gzip", Gzip(json), 0},
        {"deflate", Deflate(json), 0},
        {"x-unknown", json, 61},
    };
    for (const Case& c : cases) {
        Answer answer;
        answer.rawAnswer = WithEncoding(c.encoding, c.body);
        server.SetDefaultAnswer(answer);
        const auto event = sgatest::PostAndWait(server.Url("/enc"));
        EXPECT_EQ(event.code, c.code) << c.encoding;
        if (c.code == 0) EXPECT_EQ(event.Utf8(), json) << c.encoding;
        else EXPECT_EQ(event.Utf8(), "网络连接失败:61\n");
    }
    for (const auto& request : server.Requests()) EXPECT_FALSE(request.HasHeader("Accept-Encoding"));
}

TEST(BoundedAnswer, AContentEncodingBombFailsWith63OnceAndStaysBounded) {
    sgatest::TestEnvironment env;
    sgatest::RawHttpServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    // 256 MiB of zeros, gzipped twice and declared as such.
    std::string body = Gzip(Gzip(std::string(std::size_t{256} << 20, '\0')));
    Answer bomb;
    bomb.rawAnswer = WithEncoding("gzip, gzip", body);
    server.SetDefaultAnswer(bomb);
    body.clear();
    body.shrink_to_fit();
    const long before = PeakResidentKiB();
    const auto event = sgatest::PostAndWait(server.Url("/bomb"), "{}\n", 60s);
    EXPECT_EQ(event.code, 63);
    // The same answer would come again: it is not asked for twice.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_LT(PeakResidentKiB() - before, 200L * 1024);
}

TEST(BoundedAnswer, ATransferEncodingBombFailsWith63AndStaysBounded) {
    sgatest::TestEnvironment env;
    sgatest::RawHttpServer server;
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    // 1 GiB of zeros, gzipped twice: a few kilobytes on the wire.
    std::string body = Gzip(Gzip(std::string(std::size_t{1} << 30, '\0')));
    ASSERT_LT(body.size(), 1u << 20);
    std::ostringstream chunked;
    chunked << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n\r\n";
    Answer bomb;
    bomb.rawAnswer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n" + chunked.str();
    server.SetDefaultAnswer(bomb);
    body.clear();
    body.shrink_to_fit();
    const long before = PeakResidentKiB();
    const auto event = sgatest::PostAndWait(server.Url("/bomb"), "{}\n", 60s);
    EXPECT_EQ(event.code, 63);
    EXPECT_EQ(event.text, u"网络连接失败:63\n");
    // The answer is held up to its bound (64 MiB), never the whole of it.
    EXPECT_LT(PeakResidentKiB() - before, 200L * 1024);
}

}  // namespace
