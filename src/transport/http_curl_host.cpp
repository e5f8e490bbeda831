/*
 * Supplies default outcome reports: the first two do nothing, and a completed download is passed
 * on as a completed request with its file name as the body.
 */
#include "transport/http_curl_host.h"

namespace sga {

void CHttpCurlHost::OnRequestFailed(int, const std::u16string&, int, int) {}
void CHttpCurlHost::OnRequestSucceeded(const char*, int, int) {}
void CHttpCurlHost::OnDownloadSucceeded(const char* fileName, int eventNumber, int callbackId) {
    OnRequestSucceeded(fileName, eventNumber, callbackId);
}

}  // namespace sga
