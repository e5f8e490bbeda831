/*
 * Prepares a process for fuzzing and turns fuzz bytes into library inputs. StartTarget runs the
 * steps in their needed order: the network check, then the folders, environment variables and
 * shortened waits, and last the callback, which is the first call into the library. PointAtServer
 * then directs the library's addresses to the local answer server, and Substitute puts that
 * server's addresses into input texts. The remaining functions are stateless helpers for text,
 * paths and files; the one lasting state is the static folder object in Environment.
 */
#include "support/fuzz_setup.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "api/net_mgr.h"
#include "sga.h"
#include "support/outcomes.h"
#include "support/test_os.h"
#include "transport/delivery/delivery_pool.h"
#include "transport/loop/event_loop.h"
#include "transport/loop/transport_waits.h"

namespace sgafuzz {

void RequireLoopbackOnly() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) Fail("cannot list the network interfaces");
    std::string others;
    // An interface has one entry per address, so its name can appear more than once in the report.
    // Entries without an address, and those of families other than IPv4 and IPv6, do not count as
    // a network.
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || (item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const int family = item->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) others += std::string(" ") + item->ifa_name;
    }
    // The names were copied into others, so the list can be freed before Fail, which does not
    // return.
    freeifaddrs(list);
    if (!others.empty()) {
        Fail("a network besides loopback is up (" + others.substr(1) +
             "): run the target through scripts/fuzz, or in `unshare -n` with loopback up");
    }
}

namespace {

// Made once; the folders are removed when the process ends normally.
struct OwnedFolders : Folders {
    explicit OwnedFolders(const AnswerServer& server) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sga-fuzz-XXXXXX";
        // mkdtemp overwrites the X characters in place, so pattern holds the real folder name from
        // here on, and root and temp must be built after it.
        if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder under " + pattern);
        root = pattern + "/";
        temp = root + "tmp/";
        sgatest::UseLibraryTempFolder(temp);
        sgatest::SetEnv("SGA_REGISTRY_FILE", root + "registry.ini");
        // A transfer that failed is tried again at once, and a stalled file
        // transfer gives up after two seconds, not twenty.
        sga::SetWaitsForTests({0, 2000});
        // The server's sockets share the process's descriptors.
        sga::EventLoop::SetReserveForTests(256);
        // Delivery threads stay for the whole run: a thread that ends while
        // the leak checker stops the process (after every input that
        // allocated more than it freed) has its thread-local state counted
        // as leaked, and starting threads anew only costs time.
        sga::DeliveryPool::Instance().SetIdleWaitForTests(24 * 3600 * 1000);
        // Built-in URLs: the conversion and monitoring servers' (default
        // port) reach the server, the others (a port of their own after
        // this one) fail as malformed, before anything is sent.
        for (const char* name : {"SGA_BUILTIN_SERVER_HOST", "SGA_BUILTIN_CONVERT_HOST", "SGA_BUILTIN_MONITOR_HOST"})
            sgatest::SetEnv(name, server.HostPort());
    }
    // Runs at static destruction, which abort skips: after a Fail the folder stays on disk. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~OwnedFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

}  // namespace

// Only the first call's server counts: later calls return the same folders and leave the built-in
// host names as they were set, whatever server they pass.
const Folders& Environment(const AnswerServer& server) {
    static const OwnedFolders folders(server);
    return folders;
}

// The order matters: nothing is set up or sent before the network check has passed, and the
// environment must be in place before RegisterCallback enters the library.
void StartTarget(const AnswerServer& server) {
    RequireLoopbackOnly();
    Environment(server);
    Outcomes::RegisterCallback();
}

// Types 3 and 5 take full URLs, while 4 and 6 take host:port without a scheme. The remaining
// entries have no SGA_SetInitUrl type and are set directly in the manager's settings.
void PointAtServer(const AnswerServer& server) {
    const std::string base = "http://" + server.HostPort();
    SGA_SetInitUrl(FuzzText(base).c_str(), 3);
    SGA_SetInitUrl(FuzzText(server.HostPort()).c_str(), 4);
    SGA_SetInitUrl(FuzzText(base + "/login").c_str(), 5);
    SGA_SetInitUrl(FuzzText(server.HostPort()).c_str(), 6);
    auto& settings = sga::Manager().settings();
    settings.Set(sga::Endpoint::LogoutUrl, base + "/logout");
    settings.Set(sga::Endpoint::ThirdPartyLoginUrl, base + "/appLogin");
    settings.Set(sga::Endpoint::GetTokenByCodeUrl, base + "/tokenByCode");
    settings.Set(sga::Endpoint::SendCodeMobileUrlSecond, base + "/random2");
    settings.Set(sga::Endpoint::ConvertDocUrl, base + "/conv/doc_conv_file.php");
    settings.Set(sga::Endpoint::GetAccountInfoUrl, "");
}

std::string Substitute(std::string text, const AnswerServer& server) {
    const auto replace = [&](const std::string& placeholder, const std::string& value) {
        // The search resumes after the inserted value, so a value is not scanned again for the
        // same placeholder. In "p=@P@" with port 8080 the match is at 2 and the search goes on at
        // 6.
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    };
    replace("@A@", server.HostPort(0));
    // With a single listener "@B@" stays in the text as it is.
    if (server.Listeners() > 1) replace("@B@", server.HostPort(1));
    replace("@H@", "127.0.0.1");
    replace("@P@", std::to_string(server.Port(0)));
    return text;
}

// Decodes strictly. A bad sequence gives up only its first byte, and decoding resumes at the next
// one: E0 80 80 is overlong and becomes DCE0 DC80 DC80.
std::u16string FuzzText(std::string_view bytes) {
    std::u16string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence (80 to C1, F5 to FF), which makes ok
        // false below.
        std::size_t extra = 0;
        char32_t c = 0;
        char32_t least = 0;  // shorter forms are overlong
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, c = lead & 0x07, least = 0x10000;
        }
        // The last continuation byte, at i + extra, must still lie inside the input; a sequence
        // cut off by the end counts as bad.
        bool ok = extra > 0 && i + extra < bytes.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Encoded surrogates are refused too, so a lone surrogate in the result always stands for
        // a raw byte, from DC80 to DCFF.
        if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(static_cast<char16_t>(0xDC00 | lead));
            ++i;
            continue;
        }
        // Splits into a surrogate pair: for U+1F600 the rest is F600, whose upper bits 3D give
        // D83D and whose lower ten bits 200 give DE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += extra + 1;
    }
    return out;
}

std::string LocalPath(const Folders& folders, std::string_view bytes) {
    std::string name(bytes);
    for (char& c : name) {
        // A NUL is replaced as well, because it would end the path early wherever it is used as a
        // C string.
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    return folders.root + name;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out write errors still hidden in the buffer; a failed open also shows here,
    // since the stream stays in its failed state.
    return static_cast<bool>(out.flush());
}

// An empty file and an unreadable one both give "", so callers cannot tell them apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives one part more than there are separators: "a,,b" at "," gives "a", "" and "b", and an empty
// text gives one empty part. The separator must not be empty, as it would match at 0 without
// shortening the text, and the loop would not end.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

}  // namespace sgafuzz
