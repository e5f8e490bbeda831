/*
 * Makes and configures the easy handles that carry the benchmark's posts, and ties each to its
 * slot. The slot pointer travels inside the handle, so received data and a finished transfer both
 * find their way back to the slot. A transfer goes through Start, the multi handle and End; with
 * fresh set, the handle lives only between those two calls, otherwise as long as this object.
 */
#include "request_handles.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// A body of the size the library sends for SGA_GetSealUrl.
const char kBody[] =
    "{\"equipId\":\"0123456789abcdef0123456789abcdef\",\"fileKey\":\"bench-seal\",\"imgFlag\":0,"
    "\"md5\":\"0123456789abcdef0123456789abcdef\",\"token\":\"\"}\n";

// Appends, since an answer may arrive in several pieces. Returning fewer bytes than were given
// would make libcurl fail the transfer.
size_t Collect(char* data, size_t size, size_t count, void* slot) {
    static_cast<Slot*>(slot)->answer.append(data, size * count);
    return size * count;
}

// A benchmark that cannot make its handles has nothing to measure.
[[noreturn]] void OutOfHandles() {
    std::fprintf(stderr, "no easy handle could be made\n");
    std::exit(1);
}

}  // namespace

RequestHandles::RequestHandles(const std::string& url, const std::string& caFile, CURLSH* share, bool fresh,
                               long slots)
    : url_(url), caFile_(caFile), share_(share), fresh_(fresh) {
    for (const char* line : {"Connection: Keep-Alive", "OrbisHttp: ver1", "Cache-Control: no-cache",
                             "Content-Type: application/json"})
        headers_ = curl_slist_append(headers_, line);
    if (fresh_) {
        template_ = curl_easy_init();
        if (template_ == nullptr) OutOfHandles();
        Configure(template_);
    }
    for (long i = 0; i < slots; ++i) {
        // Allocated one by one, so a slot's address stays the same while the vector grows; the
        // handles keep that address.
        slots_.push_back(std::make_unique<Slot>());
        if (fresh_) continue;
        Slot* slot = slots_.back().get();
        slot->handle = curl_easy_init();
        if (slot->handle == nullptr) OutOfHandles();
        Configure(slot->handle);
        curl_easy_setopt(slot->handle, CURLOPT_SHARE, share_);
        Bind(slot->handle, slot);
    }
}

RequestHandles::~RequestHandles() {
    for (auto& slot : slots_)
        if (slot->handle != nullptr) curl_easy_cleanup(slot->handle);
    if (template_ != nullptr) curl_easy_cleanup(template_);
    // Freed after the handles, which refer to this list without copying it.
    curl_slist_free_all(headers_);
}

std::vector<Slot*> RequestHandles::Slots() {
    std::vector<Slot*> slots;
    for (auto& slot : slots_) slots.push_back(slot.get());
    return slots;
}

void RequestHandles::Configure(CURL* handle) const {
    curl_easy_setopt(handle, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps the pointer and does not copy the body, so it must outlast every transfer; the
    // length is taken from the terminating null.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, kBody);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orbis");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
    if (!caFile_.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
        // libcurl caches a CA store only when it comes from a file alone;
        // Debian's libcurl also names a CA folder by default.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
}

// Needed for each duplicate too, as the template belongs to no slot.
void RequestHandles::Bind(CURL* handle, Slot* slot) const {
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, slot);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, slot);
}

CURL* RequestHandles::Start(Slot* slot) {
    if (!fresh_) return slot->handle;
    // A duplicate has every option but the share.
    slot->handle = curl_easy_duphandle(template_);
    if (slot->handle == nullptr) OutOfHandles();
    curl_easy_setopt(slot->handle, CURLOPT_SHARE, share_);
    Bind(slot->handle, slot);
    return slot->handle;
}

void RequestHandles::End(Slot* slot, CURLcode result) {
    slot->result = result;
    // Stays 0 when no response came, for example after a refused connection.
    slot->status = 0;
    // Read before the cleanup below, which destroys the handle's information.
    curl_easy_getinfo(slot->handle, CURLINFO_RESPONSE_CODE, &slot->status);
    if (!fresh_) return;
    curl_easy_cleanup(slot->handle);
    slot->handle = nullptr;
}

Slot* RequestHandles::SlotOf(CURL* handle) {
    // libcurl hands the private pointer back as a char pointer, hence the cast.
    char* slot = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &slot);
    return reinterpret_cast<Slot*>(slot);
}

}  // namespace bench
