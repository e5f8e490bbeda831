/*
 * Makes one blocking HTTP request with libcurl and gathers status, body and error into a reply. A
 * fresh handle is made and freed for each call, so no connection or setting carries over to the
 * next one.
 */
#include "field_http.h"

#include <curl/curl.h>

namespace field {

namespace {

// libcurl aborts the transfer unless the callback returns the full number of bytes it was given.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

HttpReply Http(const HttpCall& call) {
    HttpReply reply;
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        reply.error = "curl_easy_init failed";
        return reply;
    }
    curl_slist* headers = nullptr;
    if (!call.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + call.contentType).c_str());
    curl_easy_setopt(handle, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, call.timeoutMs);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    if (call.method == "POST") {
        // libcurl keeps only the pointer, so call.body must stay unchanged until the transfer
        // ends; the explicit size lets it hold zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, call.body.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
    }
    if (headers != nullptr) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    // Only the proxy a call names, never one from the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, call.proxy.c_str());
    if (!call.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, call.caFile.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    // A transfer that fails after the status line still counts as answered: a 200 whose body is
    // cut short gives answered true, status 200 and an error text.
    reply.answered = code == CURLE_OK || reply.status != 0;
    if (code != CURLE_OK) reply.error = curl_easy_strerror(code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    return reply;
}

}  // namespace field
