/*
 * Tracks the loop's connections by socket and by address, and decides before each request whether
 * it may go out. BeforeRequest finds a reused connection's entry by its addresses, refuses it if
 * input is waiting, and for a write links the entry and the ConnectionCheck to each other. When
 * the socket closes, Closed tells the linked check, which records whether the peer had
 * acknowledged anything new; BeforeRequest reads that if libcurl sends the write again. Detach
 * undoes the link, so neither side keeps a pointer to an ended attempt.
 */
#include "transport/loop/connection_table.h"

#include "transport/curl/curl_trace.h"

namespace sga {

ConnectionTable::Entry* ConnectionTable::Opened(platform::SocketHandle socket) {
    Entry& entry = bySocket_[socket];
    // An entry may remain under a reused socket number; its address key must go before the entry
    // is overwritten, or byPorts_ would still lead here under the old ports.
    Unkey(&entry);
    entry = Entry();
    entry.socket = socket;
    return &entry;
}

void ConnectionTable::Closed(platform::SocketHandle socket) {
    const auto found = bySocket_.find(socket);
    if (found == bySocket_.end()) return;
    // Told before the entry is erased and while the socket is still open, because Closing reads
    // the acknowledged count from it.
    if (found->second.write != nullptr) found->second.write->Closing(socket);
    Unkey(&found->second);
    bySocket_.erase(found);
}

ConnectionTable::Entry* ConnectionTable::Find(platform::SocketHandle socket) {
    const auto found = bySocket_.find(socket);
    return found == bySocket_.end() ? nullptr : &found->second;
}

ConnectionTable::Entry* ConnectionTable::Find(const ConnectionKey& key) {
    const auto found = byPorts_.find(key.ports);
    // The port pair alone can match a connection to another host, so the address decides.
    if (found == byPorts_.end() || found->second->key.address != key.address) return nullptr;
    return found->second;
}

std::string ConnectionTable::ServerOf(const ConnectionKey& key) {
    // The low 16 bits are the remote port; the local port is left out so that connections to one
    // server share a name.
    return key.address + " " + std::to_string(key.ports & 0xFFFF);
}

void ConnectionTable::Key(Entry* entry, const ConnectionKey& key) {
    Unkey(entry);
    entry->key = key;
    entry->keyed = true;
    // An older connection that had the same addresses is gone by now.
    auto& slot = byPorts_[key.ports];
    if (slot != nullptr && slot != entry) slot->keyed = false;
    slot = entry;
    ++servers_[ServerOf(key)];
}

void ConnectionTable::Unkey(Entry* entry) {
    if (!entry->keyed) return;
    entry->keyed = false;
    const auto slot = byPorts_.find(entry->key.ports);
    // The slot may already belong to a newer connection with the same ports, and is then left
    // alone.
    if (slot != byPorts_.end() && slot->second == entry) byPorts_.erase(slot);
    const auto server = servers_.find(ServerOf(entry->key));
    if (server != servers_.end() && --server->second == 0) servers_.erase(server);
}

// All three maps go together, since byPorts_ points into bySocket_. Linked checks are not told;
// their later Detach simply finds no entry.
void ConnectionTable::Clear() {
    bySocket_.clear();
    byPorts_.clear();
    servers_.clear();
}

void ConnectionCheck::Reset(CURL* attemptHandle) {
    // Has to run while writeSocket still names the last attempt's connection.
    Detach();
    unreadClose = false;
    handle = attemptHandle;
    connectsSeen = 0;
    refusedDirty = false;
    requestSent = false;
    headsAtSend = 0;
    refusedResend = false;
    keyed = false;
}

void ConnectionCheck::Detach() {
    if (writeSocket == platform::kNoSocket) return;
    ConnectionTable::Entry* entry = table != nullptr ? table->Find(writeSocket) : nullptr;
    // A later write may have taken the entry over, and its link must stay.
    if (entry != nullptr && entry->write == this) entry->write = nullptr;
    writeSocket = platform::kNoSocket;
}

void ConnectionCheck::Closing(platform::SocketHandle socket) {
    std::uint64_t acked = 0;
    // With 5000 bytes acknowledged at the send, 5000 at the close means none of the request
    // arrived, and 5001 means some did. If the count cannot be read, the answer is false and a
    // resend is refused.
    unreadClose = socket == writeSocket && platform::SocketBytesAcknowledged(socket, &acked) && acked == ackedAtSend;
    writeSocket = platform::kNoSocket;
}

int BeforeRequest(void* data, char* remoteAddress, char*, int remotePort, int localPort) {
    auto* check = static_cast<ConnectionCheck*>(data);
    long connects = 0;
    if (curl_easy_getinfo(check->handle, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK) connects = 0;
    const bool reused = connects == check->connectsSeen;
    check->connectsSeen = connects;
    // Local port 50000 (0xC350) and remote port 443 (0x01BB) give 0xC35001BB.
    check->key.ports = (static_cast<std::uint32_t>(localPort) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(remotePort) & 0xFFFF);
    check->key.address = remoteAddress != nullptr ? remoteAddress : "";
    check->keyed = true;
    // The previous request's connection must no longer report here; a result already stored in
    // unreadClose is kept for the resend test below.
    check->Detach();
    ConnectionTable::Entry* entry = nullptr;
    if (reused) {
        // A connection the loop never saw a request on is not one that was idle.
        entry = check->table != nullptr ? check->table->Find(check->key) : nullptr;
        if (entry != nullptr && platform::SocketHasInput(entry->socket)) {
            // Closed when the transfer ends, instead of going back to the cache.
            curl_easy_setopt(check->handle, CURLOPT_FORBID_REUSE, 1L);
            check->refusedDirty = true;
            return CURL_PREREQFUNC_ABORT;
        }
    } else if (check->server != nullptr && !check->server->Approve()) {
        // Judged once, when it is new: a refused one is never kept.
        curl_easy_setopt(check->handle, CURLOPT_FORBID_REUSE, 1L);
        return CURL_PREREQFUNC_ABORT;
    }
    const long heads = check->heads != nullptr ? check->heads->Heads() : 0;
    if (check->write && check->requestSent && heads == check->headsAtSend) {
        // The HTTP library's resend after the kept connection died.
        if (!check->unreadClose) {
            check->refusedResend = true;
            return CURL_PREREQFUNC_ABORT;
        }
        if (check->traced) TraceNote("the kept connection closed before the peer took any of the request: it goes again on a new one");
    }
    // Used up by this send, so one unread close cannot excuse a later resend.
    check->unreadClose = false;
    // entry is set only for a reused connection, so a write on a new one is not linked, and its
    // resend is refused.
    if (check->write && entry != nullptr && platform::SocketBytesAcknowledged(entry->socket, &check->ackedAtSend)) {
        entry->write = check;
        check->writeSocket = entry->socket;
    }
    check->requestSent = true;
    check->headsAtSend = heads;
    return CURL_PREREQFUNC_OK;
}

}  // namespace sga
