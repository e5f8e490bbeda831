#include "transport/curl/curl_options.h"

#include <atomic>
#include <new>

namespace sga {

const char* ContentTypeLine(int contentKind) {
    switch (contentKind) {
        case 1: return "Content-Type: text / html";
        case 2: return "Content-Type: text / plain";
        case 3: return "Content-Type: text / xml";
        case 4: return "Content-Type: image / gif";
        case 5: return "Content-Type: image / jpeg";
        case 6: return "Content-Type: image / png";
        case 7: return "Content-Type: application / xml";
        case 8: return "Content-Type: application/json";
        case 9: return "Content-Type: application / octet - stream";
        case 10: return "Content-Type: multipart/form-data";
        default: return nullptr;
    }
}

namespace {

HeaderList MakeRequestHeaders(int contentKind) {
    // The last line is no header on the wire: it keeps the HTTP library
    // from naming the encodings it decodes.
    const char* lines[] = {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                           ContentTypeLine(contentKind), "Accept-Encoding:"};
    HeaderList headers;
    for (const char* line : lines) {
        if (line == nullptr) continue;
        curl_slist* longer = curl_slist_append(headers.get(), line);
        if (longer == nullptr) throw std::bad_alloc();  // headers still owns the lines so far
        headers.release();
        headers.reset(longer);
    }
    return headers;
}

}  // namespace

const curl_slist* SharedRequestHeaders(int contentKind) {
    // Kinds without a line of their own share the list of kind 0.
    constexpr int kKinds = 11;
    const int kind = ContentTypeLine(contentKind) == nullptr ? 0 : contentKind;
    // Read by any thread once made, never destroyed (transfers may still run
    // while the process exits). No lock: threads that make one at the same
    // time keep the first, and a child forked meanwhile is never stuck.
    static std::atomic<const curl_slist*> lists[kKinds];
    const curl_slist* shared = lists[kind].load(std::memory_order_acquire);
    if (shared != nullptr) return shared;
    HeaderList made = MakeRequestHeaders(kind);
    if (lists[kind].compare_exchange_strong(shared, made.get(), std::memory_order_acq_rel)) return made.release();
    return shared;
}

}  // namespace sga
