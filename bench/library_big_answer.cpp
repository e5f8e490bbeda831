// Peak memory of an answer over the library's bound: a server of the
// program's own answers one SGA_GetSelfInfo with --mib MiB (100) of a JSON
// string, chunked (no length announced), and the library ends the transfer
// at its 64 MiB bound with code 63. Prints the peak resident memory the
// answer added, against the bound.
//
// Prints: code=63 added_mib=<peak RSS growth> bound_mib=64 ratio=<added/bound>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "bench_args.h"
#include "sga.h"

namespace {

std::mutex mutex;
std::condition_variable done;
int outcome = -1;

void SGA_CALL Record(int, int errorCode, const SGA_WCHAR*) {
    std::lock_guard<std::mutex> lock(mutex);
    outcome = errorCode;
    done.notify_all();
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers every request with mib MiB in 64 KiB chunks, then closes.
int Serve(long mib) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    std::thread([listener, mib] {
        const std::string chunk(64 * 1024, 'x');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            char request[65536];
            (void)::recv(client, request, sizeof request, 0);
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
            const std::string start = "{\"errCode\":0,\"x\":\"";
            char startSize[32];
            std::snprintf(startSize, sizeof startSize, "%zx\r\n", start.size());
            head += startSize + start + "\r\n";
            bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            for (long i = 0; ok && i < mib * 16; ++i) {
                const std::string piece = size + chunk + "\r\n";
                ok = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(piece.size());
            }
            if (ok) ::send(client, "2\r\n\"}\r\n0\r\n\r\n", 12, MSG_NOSIGNAL);
            ::close(client);
        }
    }).detach();
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args(argc, argv);
    const long mib = static_cast<long>(args.Number("--mib", 100));
    const int port = Serve(mib);
    int id = 0;
    SGA_SetCallback(&Record, &id, 0, 0);
    const std::u16string host = bench::Wide("127.0.0.1:" + std::to_string(port));
    SGA_SetInitUrl(host.c_str(), 4);
    const long before = PeakKiB();
    if (SGA_GetSelfInfo() != 0) return 1;
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::minutes(2), [] { return outcome != -1; })) return 1;
    const double added = (PeakKiB() - before) / 1024.0;
    std::printf("code=%d added_mib=%.1f bound_mib=64 ratio=%.2f\n", outcome, added, added / 64.0);
    std::fflush(stdout);
    std::_Exit(0);
}
