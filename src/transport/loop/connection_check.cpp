/*
 * Remembers the socket behind each connection on which a transfer ended, and checks it before a
 * later request reuses that connection. NoteEnded files the socket under its addresses, and
 * NoteClosed removes it. BeforeRequest, which libcurl calls before sending, looks the socket up
 * through Clean and either lets the request go or aborts the transfer, leaving the reason in the
 * ConnectionCheck flags for a dirty connection or a refused resend.
 */
#include "transport/loop/connection_check.h"

namespace sga {

// Spaces keep the parts apart: a null address with ports 443 and 50000 gives " 443 50000".
std::string IdleConnections::Key(const char* remoteAddress, long remotePort, long localPort) {
    std::string key = remoteAddress != nullptr ? remoteAddress : "";
    key += ' ';
    key += std::to_string(remotePort);
    key += ' ';
    key += std::to_string(localPort);
    return key;
}

void IdleConnections::NoteEnded(CURL* handle) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    // No active socket means the connection was not kept, so there is nothing to note.
    if (curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
    char* address = nullptr;
    long remotePort = 0;
    long localPort = 0;
    if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &address) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &remotePort) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK)
        return;
    const auto native = static_cast<platform::SocketHandle>(socket);
    // The system reuses socket numbers, so whatever this number stood for before is dropped along
    // with its old address key.
    NoteClosed(native);
    std::string key = Key(address, remotePort, localPort);
    byAddress_[key] = native;
    bySocket_[native] = std::move(key);
}

void IdleConnections::NoteClosed(platform::SocketHandle socket) {
    const auto found = bySocket_.find(socket);
    if (found == bySocket_.end()) return;
    byAddress_.erase(found->second);
    bySocket_.erase(found);
}

bool IdleConnections::Clean(const char* remoteAddress, long remotePort, long localPort) const {
    const auto found = byAddress_.find(Key(remoteAddress, remotePort, localPort));
    // A connection the loop never saw end is not one that was idle.
    if (found == byAddress_.end()) return true;
    return !platform::SocketHasInput(found->second);
}

void IdleConnections::Clear() {
    byAddress_.clear();
    bySocket_.clear();
}

namespace {

int BeforeRequest(void* data, char* remoteAddress, char*, int remotePort, int localPort) {
    auto* check = static_cast<ConnectionCheck*>(data);
    long connects = 0;
    if (curl_easy_getinfo(check->handle, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK) connects = 0;
    // libcurl counts the connections a transfer has opened. A first request on a new connection
    // sees 1 against 0, so it is not reused; one on a kept connection sees 0 against 0, so it is.
    const bool reused = connects == check->connectsSeen;
    check->connectsSeen = connects;
    if (reused && check->idle != nullptr && !check->idle->Clean(remoteAddress, remotePort, localPort)) {
        // Closed when the transfer ends, instead of going back to the cache.
        curl_easy_setopt(check->handle, CURLOPT_FORBID_REUSE, 1L);
        check->refusedDirty = true;
        return CURL_PREREQFUNC_ABORT;
    }
    if (check->server != nullptr && !check->server->Approve()) return CURL_PREREQFUNC_ABORT;
    const long heads = check->heads != nullptr ? check->heads->Heads() : 0;
    // A followed redirect raises the head count and passes; an unchanged count after a send means
    // the same write is going out again.
    if (check->write && check->requestSent && heads == check->headsAtSend) {
        check->refusedResend = true;
        return CURL_PREREQFUNC_ABORT;
    }
    check->requestSent = true;
    check->headsAtSend = heads;
    return CURL_PREREQFUNC_OK;
}

}  // namespace

// Clears the state of an earlier attempt but leaves idle, server, heads and write as the caller
// set them. The check must outlive the transfer, since libcurl keeps the bare pointer.
CURLcode InstallConnectionCheck(CURL* handle, ConnectionCheck* check) {
    check->handle = handle;
    check->connectsSeen = 0;
    check->refusedDirty = false;
    check->requestSent = false;
    check->headsAtSend = 0;
    check->refusedResend = false;
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &BeforeRequest);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_PREREQDATA, check);
    return code;
}

}  // namespace sga
