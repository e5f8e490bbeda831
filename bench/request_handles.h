// The easy handles of the libcurl references: the same small JSON post and
// header lines as the library sends, set up either once per slot and reused
// for one request after another, or (fresh) duplicated for every transfer
// from a configured template and cleaned up when it ends, as the library
// must on a libcurl whose reset keeps pointers into the last transfer.
//
// Not thread-safe: the owner of the multi handle (its thread, or whoever
// holds its lock) starts and ends transfers, since a new handle joins the
// share and a cleaned-up one leaves it.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

// One request's place: the handle carrying its transfer and what it gave.
struct Slot {
    CURL* handle = nullptr;
    std::string answer;
    CURLcode result = CURLE_OK;
    long status = 0;
};

class RequestHandles {
public:
    // slots: how many requests may be in flight at once. share: the TLS
    // sessions and DNS every handle uses.
    RequestHandles(const std::string& url, const std::string& caFile, CURLSH* share, bool fresh, long slots);
    ~RequestHandles();
    RequestHandles(const RequestHandles&) = delete;
    RequestHandles& operator=(const RequestHandles&) = delete;

    std::vector<Slot*> Slots();
    // The handle for the slot's next transfer (made now when fresh).
    CURL* Start(Slot* slot);
    // Records the transfer's outcome in its slot, and cleans its handle up
    // when fresh; after curl_multi_remove_handle.
    void End(Slot* slot, CURLcode result);

    static Slot* SlotOf(CURL* handle);

private:
    void Configure(CURL* handle) const;
    void Bind(CURL* handle, Slot* slot) const;

    std::string url_;
    std::string caFile_;
    CURLSH* share_;
    bool fresh_;
    curl_slist* headers_ = nullptr;
    CURL* template_ = nullptr;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace bench
