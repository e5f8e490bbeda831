// HTTPS: a server certificate the system does not trust fails verification,
// SGA_CA_BUNDLE names the authority to trust instead, and kept connections
// carry on over TLS; a CA file that is not there and a peer that does not
// speak TLS fail with their own codes.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sga.h"
#include "support/post_and_wait.h"
#include "support/self_signed.h"
#include "support/test_env.h"
#include "support/tunnel_proxy.h"

using namespace std::chrono_literals;
using sgatest::CallbackRecorder;
using sgatest::PostAndWait;

namespace {

// An HTTPS server on 127.0.0.1 with a new self-signed certificate; it notes
// the client port of every request.
class TlsServer {
public:
    explicit TlsServer(const sgatest::TestEnvironment& env)
        : certificate_(env.Root() + "server.pem"), key_(env.Root() + "server.key") {
        sgatest::WriteSelfSignedCertificate(certificate_, key_);
        server_ = std::make_unique<httplib::SSLServer>(certificate_.c_str(), key_.c_str());
        server_->set_tcp_nodelay(true);
        server_->set_keep_alive_timeout(1);  // its stop waits for kept connections this long
        server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ports_.push_back(request.remote_port);
            }
            response.set_content("{\"secure\":true}", "application/json");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::yield();
    }
    ~TlsServer() {
        server_->stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& Certificate() const { return certificate_; }
    std::vector<int> Ports() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ports_;
    }

private:
    std::string certificate_, key_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> ports_;
};

TEST(Tls, TheNamedAuthorityIsTrustedAndTheConnectionKept) {
    sgatest::TestEnvironment env;
    TlsServer server(env);
    setenv("SGA_CA_BUNDLE", server.Certificate().c_str(), 1);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const auto event = PostAndWait(server.Url("/secure"));
        EXPECT_EQ(event.code, 0) << event.Utf8();
        EXPECT_EQ(event.Utf8(), "{\"secure\":true}");
    }
    const auto ports = server.Ports();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}

// https_proxy from the environment: the request goes through the proxy's
// tunnel (CONNECT), and the server's certificate is still verified.
TEST(Tls, AnHttpsProxyTunnelCarriesTheRequest) {
    sgatest::TestEnvironment env;
    TlsServer server(env);
    sgatest::TunnelProxy proxy;
    setenv("SGA_CA_BUNDLE", server.Certificate().c_str(), 1);
    setenv("https_proxy", proxy.Url().c_str(), 1);
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const auto event = PostAndWait(server.Url("/secure"));
    unsetenv("https_proxy");
    EXPECT_EQ(event.code, 0) << event.Utf8();
    EXPECT_EQ(event.Utf8(), "{\"secure\":true}");
    const auto heads = proxy.Heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("CONNECT 127.0.0.1:", 0), 0u) << heads[0];
    EXPECT_EQ(server.Ports().size(), 1u);
}

TEST(Tls, AnUntrustedCertificateFailsVerification) {
    sgatest::TestEnvironment env;
    TlsServer server(env);
    unsetenv("SGA_CA_BUNDLE");
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const auto event = PostAndWait(server.Url("/secure"));
    EXPECT_EQ(event.code, 60);  // the peer's certificate could not be verified
    EXPECT_EQ(event.Utf8(), "网络连接失败:60\n");
    EXPECT_TRUE(server.Ports().empty());
}

// The certificate authorities are read once, when the library makes its
// first request: each case is a process of its own.
struct TlsFailure {
    const char* name;
    bool plainPeer;         // the peer answers plain HTTP on the HTTPS URL
    const char* authority;  // SGA_CA_BUNDLE, or nullptr for the server's certificate
    int code;
};
void PrintTo(const TlsFailure& c, std::ostream* os) { *os << c.name; }

class TlsFailures : public ::testing::TestWithParam<TlsFailure> {};

TEST_P(TlsFailures, FailWithTheirCodes) {
    const TlsFailure& c = GetParam();
    sgatest::TestEnvironment env;
    TlsServer server(env);
    httplib::Server plain;
    plain.Post(".*", [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    std::thread plainThread([&plain] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::yield();
    int id = 0;
    SGA_SetCallback(&CallbackRecorder::Record, &id, 0, 0);
    const std::string authority = c.authority ? env.Root() + c.authority : server.Certificate();
    setenv("SGA_CA_BUNDLE", authority.c_str(), 1);
    const std::string url = c.plainPeer ? "https://127.0.0.1:" + std::to_string(plainPort) + "/x" : server.Url("/secure");
    const auto event = PostAndWait(url);
    EXPECT_EQ(event.code, c.code) << event.Utf8();
    EXPECT_EQ(event.Utf8(), "网络连接失败:" + std::to_string(c.code) + "\n");
    EXPECT_TRUE(server.Ports().empty());
    plain.stop();
    plainThread.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsFailures,
                         ::testing::Values(TlsFailure{"MissingCaFile", false, "no-such-ca.pem", 77},
                                           TlsFailure{"PeerWithoutTls", true, nullptr, 35}),
                         [](const ::testing::TestParamInfo<TlsFailure>& info) { return std::string(info.param.name); });

}  // namespace
