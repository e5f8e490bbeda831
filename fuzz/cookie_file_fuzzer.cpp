// The cookie file, "curlpost.cookie" in the temporary folder, as the last
// process left it: the input is its bytes ("@H@" stands for the loopback
// server's host). The store reads it on its next use, as a new process
// does; each input then makes two requests whose answers set the cookie
// "fz", with the store read again from the file before the second.
//
// Checked: each request has exactly one outcome; and the file the store
// wrote after the first request reads back as the same cookies: after the
// second, it holds the same lines apart from "fz".
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sga.h"
#include "support/answer_server.h"
#include "support/fuzz_setup.h"
#include "support/outcomes.h"
#include "transport/curl/cookie_store.h"

namespace {

sgafuzz::AnswerServer& Server() {
    static std::atomic<std::uint64_t> served{0};
    static sgafuzz::AnswerServer* const server = new sgafuzz::AnswerServer(1, [](const sgafuzz::ReceivedRequest&) {
        // A value no earlier answer gave, so that the store always changes.
        const std::string value = std::to_string(++served);
        return sgafuzz::Reply{"HTTP/1.1 200 OK\r\nSet-Cookie: fz=" + value +
                                  "; Path=/\r\nContent-Length: 2\r\n\r\n{}",
                              false};
    });
    return *server;
}

std::string CookieFile() { return sgafuzz::Environment(Server()).temp + "curlpost.cookie"; }

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The file's lines but those of the cookie "fz" (the sixth field), in any
// case: the HTTP library takes a cookie of the same name in another case for
// the same cookie, so the answer's "fz" may replace it.
std::vector<std::string> LinesBesidesFz(const std::string& content) {
    std::vector<std::string> lines;
    for (const std::string& line : sgafuzz::Split(content, "\n")) {
        const std::vector<std::string> fields = sgafuzz::Split(line, "\t");
        if (fields.size() >= 6 && fields[5].size() == 2 && (fields[5][0] | 0x20) == 'f' && (fields[5][1] | 0x20) == 'z')
            continue;
        lines.push_back(line);
    }
    return lines;
}

void Request(const char* what) {
    if (sgafuzz::Outcomes::Instance().Call(what, [] { return SGA_GetSelfInfo(); }, true,
                                           [] { Server().CloseConnections(); }) != 0)
        sgafuzz::Fail("SGA_GetSelfInfo did not return 0");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sgafuzz::StartTarget(Server());
    SGA_SetInitUrl(sgafuzz::FuzzText(Server().HostPort()).c_str(), 4);
    // Every change is written at once, by the transfer that made it.
    sga::CookieStore::Instance().SetWriteIntervalForTests(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = CookieFile();
    sga::CookieStore::Instance().ResetForTests();
    if (!sgafuzz::WriteFile(path, sgafuzz::Substitute(std::string(reinterpret_cast<const char*>(data), size), Server())))
        sgafuzz::Fail("cannot write the cookie file");
    const ino_t given = Inode(path);
    Request("SGA_GetSelfInfo with the given cookie file");
    // The store rewrites the file whole (a new file renamed over it).
    if (Inode(path) == given) return 0;
    const std::string written = sgafuzz::ReadFile(path);

    sga::CookieStore::Instance().ResetForTests();
    Request("SGA_GetSelfInfo with the file the store wrote");
    const std::string rewritten = sgafuzz::ReadFile(path);
    if (LinesBesidesFz(written) != LinesBesidesFz(rewritten)) {
        sgafuzz::Fail("the cookie file the store wrote did not read back as the same cookies:\n--- written\n" +
                      written + "--- written again\n" + rewritten);
    }
    return 0;
}
