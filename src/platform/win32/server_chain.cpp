// Servers are verified by Windows' own chain engine, after the TLS handshake
// and before the request goes out: the chain Schannel received is built
// with CertGetCertificateChain and judged with CertVerifyCertificateChainPolicy
// (CERT_CHAIN_POLICY_SSL) for the URL's host name. Schannel's automatic
// validation is not used: it is not done everywhere (Wine skips it), it
// fails on machines that cannot reach a revocation server, and it cannot
// take roots of the user's own.
//
// Revocation is best effort: it is checked (the chain's certificates but
// the root), and a revoked certificate refuses the server, but a status
// that cannot be learned (no revocation server named, none reachable within
// kRevocationWaitMillis in all) does not.

#define SECURITY_WIN32
// The chain parameters' time-out for fetching revocation lists.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <sspi.h>
#include <schannel.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace sga::platform {

namespace {

// The check runs on the transport's one loop thread, where a wait for a
// revocation server would hold every transfer of the process: revocation is
// judged from what the system already has (its cache of lists and
// responses), never fetched, and an unknown status is tolerated.
constexpr DWORD kRevocationWaitMillis = 0;

// The SSL policy's checks to skip (wininet.h names them; not included here).
#ifndef SECURITY_FLAG_IGNORE_REVOCATION
#define SECURITY_FLAG_IGNORE_REVOCATION 0x00000080
#endif
#ifndef SECURITY_FLAG_IGNORE_UNKNOWN_CA
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100
#endif

// Errors of the chain that do not refuse a server: revocation that could
// not be checked.
constexpr DWORD kToleratedErrors = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

struct StoreClose {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

struct ContextFree {
    void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

struct ChainFree {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

// The certificates of a PEM file, in a memory store; null when the file
// cannot be read or holds none.
HCERTSTORE LoadPemRoots(const std::string& nativePath) {
    FILE* file = OpenFileWide(Utf8ToWide(nativePath), "rb");
    if (file == nullptr) return nullptr;
    std::string text;
    char block[16384];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (store == nullptr) return nullptr;
    static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
    static const char kEnd[] = "-----END CERTIFICATE-----";
    int added = 0;
    for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        const std::size_t stop = end + sizeof kEnd - 1;
        const std::string pem = text.substr(at, stop - at);
        at = stop;
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                  reinterpret_cast<BYTE*>(&der[0]), &size, nullptr, nullptr))
            continue;
        if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                             size, CERT_STORE_ADD_USE_EXISTING, nullptr))
            ++added;
    }
    if (added == 0) {
        CertCloseStore(store, 0);
        return nullptr;
    }
    return store;
}

// The roots of $SGA_CA_BUNDLE, read once per path: the one owner of the
// loaded store, under its own lock. A duplicate of the store's handle is
// returned, so a later path may replace it meanwhile.
Store ExtraRoots() {
    struct Cache {
        std::mutex mutex;
        std::string path;
        HCERTSTORE store = nullptr;
    };
    static Cache* const cache = new Cache();
    std::string path;
    if (!EnvironmentValue("SGA_CA_BUNDLE", &path) || path.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (path != cache->path) {
        if (cache->store != nullptr) CertCloseStore(cache->store, 0);
        cache->store = LoadPemRoots(path);
        cache->path = path;
    }
    return Store(cache->store != nullptr ? CertDuplicateStore(cache->store) : nullptr);
}

// The root the chain ends in is one of the extra roots, and the chain is
// complete (it ends in a self-signed certificate).
bool EndsInExtraRoot(const CERT_CHAIN_CONTEXT* chain, HCERTSTORE extra) {
    if (extra == nullptr || chain->cChain == 0) return false;
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    if (simple->cElement == 0 || (simple->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN) != 0) return false;
    const CERT_CONTEXT* root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    if ((simple->rgpElement[simple->cElement - 1]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) == 0)
        return false;
    Certificate found(CertFindCertificateInStore(extra, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr));
    return found != nullptr;
}

}  // namespace

bool VerifiesServerChainItself() { return true; }

ServerChainVerdict VerifyServerChain(const void* tlsSession, const std::string& host, std::string* reason) {
    reason->clear();
    if (tlsSession == nullptr || host.empty()) {
        *reason = "no TLS session to verify";
        return ServerChainVerdict::Refused;
    }
    const CERT_CONTEXT* received = nullptr;
    CtxtHandle* context = const_cast<CtxtHandle*>(static_cast<const CtxtHandle*>(tlsSession));
    const SECURITY_STATUS status = QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received);
    if (status != SEC_E_OK || received == nullptr) {
        *reason = "the server presented no certificate (" + Hex(static_cast<DWORD>(status)) + ")";
        return ServerChainVerdict::Refused;
    }
    Certificate leaf(received);

    // The chain may use what the server sent and the extra roots.
    Store extra = ExtraRoots();
    Store search(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!search) {
        *reason = "no certificate store";
        return ServerChainVerdict::Refused;
    }
    if (leaf->hCertStore != nullptr) CertAddStoreToCollection(search.get(), leaf->hCertStore, 0, 0);
    if (extra) CertAddStoreToCollection(search.get(), extra.get(), 0, 0);

    char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {serverAuth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    para.dwUrlRetrievalTimeout = kRevocationWaitMillis;
    const CERT_CHAIN_CONTEXT* built = nullptr;
    if (!CertGetCertificateChain(nullptr, leaf.get(), nullptr, search.get(), &para,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                     CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY | CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL,
                                 nullptr, &built) ||
        built == nullptr) {
        *reason = "the chain could not be built (" + Hex(GetLastError()) + ")";
        return ServerChainVerdict::Refused;
    }
    Chain chain(built);

    DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (errors & CERT_TRUST_IS_REVOKED) {
        *reason = "a certificate of the chain is revoked";
        return ServerChainVerdict::Refused;
    }
    const bool extraRoot = (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0 && EndsInExtraRoot(chain.get(), extra.get());
    DWORD tolerated = kToleratedErrors;
    if (extraRoot) tolerated |= CERT_TRUST_IS_UNTRUSTED_ROOT;
    if ((errors & ~tolerated) != 0) {
        *reason = "the chain is not trusted (status " + Hex(errors) + ")";
        return ServerChainVerdict::Refused;
    }

    // The host name, the validity times and the usage, by the system's SSL
    // rules; what was tolerated above is not judged again.
    std::wstring serverName = win32::WideArg(Utf8ToWide(host));
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_REVOCATION | (extraRoot ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0);
    ssl.pwszServerName = &serverName[0];
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS |
                     (extraRoot ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict)) {
        *reason = "the SSL policy could not be checked (" + Hex(GetLastError()) + ")";
        return ServerChainVerdict::Refused;
    }
    if (verdict.dwError != 0) {
        *reason = "refused by the SSL policy (" + Hex(verdict.dwError) + ")";
        return ServerChainVerdict::Refused;
    }
    return ServerChainVerdict::Trusted;
}

}  // namespace sga::platform
