// The HTTP library sends a request again on a fresh connection when the kept
// one it went out on died before any answer. For a write that resend goes
// only when the peer acknowledged none of the request's bytes: then no
// program behind it can have read the request. Which of the two happened is
// a matter of timing on the wire (a gateway closing an idle connection just
// as the request leaves), so the pre-request check is driven here directly,
// on a real TCP connection whose peer either closed before the request came
// or read it first.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support/wait.h"
#include "transport/loop/connection_table.h"

using namespace std::chrono_literals;

namespace {

// Linux's TCP states (include/net/tcp_states.h).
constexpr int kClosed = 7;
constexpr int kCloseWait = 8;

int TcpState(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
    return info.tcpi_state;
}

int Port(int socket, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if ((peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
              : getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length)) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// A loopback connection: the client's end and the server's.
struct Connection {
    int client = -1;
    int server = -1;
    Connection() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) close(listener);
            return;
        }
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            server = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~Connection() {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
    int Call(sga::ConnectionCheck* check) const {
        char address[] = "127.0.0.1";
        char local[] = "127.0.0.1";
        return sga::BeforeRequest(check, address, local, Port(client, true), Port(client, false));
    }
};

struct ResendCase {
    const char* name;
    bool peerReadTheRequest;
    int resend;  // what the check says to the HTTP library's resend
};
void PrintTo(const ResendCase& c, std::ostream* os) { *os << c.name; }

class WriteResend : public ::testing::TestWithParam<ResendCase> {};

TEST_P(WriteResend, GoesOnlyWhenThePeerTookNoneOfTheRequest) {
    const ResendCase& c = GetParam();
    Connection kept;
    ASSERT_GE(kept.server, 0);
    std::uint64_t acked = 0;
    if (!sga::platform::SocketBytesAcknowledged(kept.client, &acked))
        GTEST_SKIP() << "the system does not count the acknowledged bytes";

    sga::ConnectionTable table;
    sga::ConnectionTable::Entry* entry = table.Opened(kept.client);
    entry->key.ports = static_cast<std::uint32_t>(Port(kept.client, false)) << 16 | static_cast<std::uint32_t>(Port(kept.client, true));
    entry->key.address = "127.0.0.1";
    table.Key(entry, entry->key);

    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    sga::ConnectionCheck check;
    check.table = &table;
    check.write = true;
    check.Reset(handle);
    // A fresh handle has made no connection, so the one named counts as kept.
    ASSERT_EQ(kept.Call(&check), CURL_PREREQFUNC_OK);
    EXPECT_EQ(entry->write, &check);

    const std::string request = "POST /openapi/rest/mobile/random HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
    if (c.peerReadTheRequest) {
        ASSERT_EQ(send(kept.client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        std::string got(request.size(), '\0');
        ASSERT_EQ(recv(kept.server, &got[0], got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
        close(kept.server);
        ASSERT_TRUE(sgatest::WaitUntil([&] { return TcpState(kept.client) == kCloseWait; }, 5s));
    } else {
        // Closed as idle; the request arrives after and meets a reset.
        close(kept.server);
        ASSERT_TRUE(sgatest::WaitUntil([&] { return TcpState(kept.client) == kCloseWait; }, 5s));
        ASSERT_EQ(send(kept.client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ASSERT_TRUE(sgatest::WaitUntil([&] { return TcpState(kept.client) == kClosed; }, 5s));
    }
    kept.server = -1;
    table.Closed(kept.client);

    // The resend, on a fresh connection.
    Connection fresh;
    ASSERT_GE(fresh.server, 0);
    EXPECT_EQ(fresh.Call(&check), c.resend);
    EXPECT_EQ(check.refusedResend, c.resend == CURL_PREREQFUNC_ABORT);
    // Only one resend ever goes: a further one meets the usual refusal.
    if (c.resend == CURL_PREREQFUNC_OK) {
        Connection third;
        ASSERT_GE(third.server, 0);
        EXPECT_EQ(third.Call(&check), CURL_PREREQFUNC_ABORT);
    }
    curl_easy_cleanup(handle);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteResend,
                         ::testing::Values(ResendCase{"PeerReadTheRequest", true, CURL_PREREQFUNC_ABORT},
                                           ResendCase{"PeerClosedBeforeTheRequest", false, CURL_PREREQFUNC_OK}),
                         [](const ::testing::TestParamInfo<ResendCase>& info) { return std::string(info.param.name); });

}  // namespace
