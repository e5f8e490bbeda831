// Initialises the library against a platform, logs a user in and reads the
// account information, printing each answer.
//
//   account_info_cpp BASE_URL USER PASSWORD
#include <sga.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct Outcome {
    int event;
    int code;
    std::u16string text;
};

std::mutex lock;
std::condition_variable arrived;
std::optional<Outcome> latest;

// Runs on a delivery thread of the library; the text is valid only during the call.
void OnResult(int event, int code, const SGA_WCHAR* text) {
    std::lock_guard<std::mutex> guard(lock);
    latest = Outcome{event, code, text ? std::u16string(text) : std::u16string()};
    arrived.notify_all();
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string Printable(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// True when the answer's "errCode" member is 0.
bool ErrCodeIsZero(const std::u16string& text) {
    auto at = text.find(u"\"errCode\"");
    if (at == std::u16string::npos) return false;
    at += 9;
    while (at < text.size() && (text[at] == u' ' || text[at] == u':')) ++at;
    return at < text.size() && text[at] == u'0' && (at + 1 >= text.size() || text[at + 1] < u'0' || text[at + 1] > u'9');
}

bool WaitFor(int event) {
    std::unique_lock<std::mutex> guard(lock);
    if (!arrived.wait_for(guard, std::chrono::seconds(30), [&] { return latest && latest->event == event; })) {
        std::cerr << "no answer for event " << event << "\n";
        return false;
    }
    const Outcome outcome = *latest;
    latest.reset();
    std::cout << "event " << outcome.event << ", code " << outcome.code << ": " << Printable(outcome.text) << "\n";
    return outcome.code == 0 && ErrCodeIsZero(outcome.text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " BASE_URL USER PASSWORD\n";
        return 2;
    }
    int id = 0;
    SGA_SetCallback(&OnResult, &id, 0, 0);
    SGA_SetInitUrl(Utf16(argv[1]).c_str(), 3);
    bool ok = SGA_Init(u"demo", u"demo") == 0 && WaitFor(SGA_EVENT_INIT);
    ok = ok && SGA_Login(Utf16(argv[2]).c_str(), Utf16(argv[3]).c_str(), 0) == 0 && WaitFor(SGA_EVENT_LOGIN);
    ok = ok && SGA_GetSelfInfo() == 0 && WaitFor(SGA_EVENT_GET_SELF_INFO);
    std::cout << "logged in: " << SGA_IsLogin() << "\n";
    return ok ? 0 : 1;
}
