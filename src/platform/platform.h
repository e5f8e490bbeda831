// Operating-system services the library logic needs. The logic calls only
// these; src/platform/posix/ implements them for Linux, src/platform/win32/
// for 32-bit Windows through the system's own functions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sga::platform {

// ---- Module ----------------------------------------------------------------------
// Keeps the library's code loaded until the process ends, so that unloading
// it never unmaps code a library thread still runs; true when it holds. Windows pins
// the DLL (GetModuleHandleExW); on Linux the link option -z nodelete does it
// and this does nothing.
bool PinModuleInMemory();

// ---- Environment ---------------------------------------------------------------
// The value of an environment variable of the process; false when it is not set.
bool EnvironmentValue(const char* name, std::string* value);

// ---- Code pages -------------------------------------------------------------
// The ANSI code page is an iconv name from SGA_ANSI_CODEPAGE (default CP936).
// A character the target lacks becomes "?". Invalid input sequences are
// replaced (U+FFFD towards UTF-16, "?" towards narrow text); nothing throws.
// A page iconv does not know converts ASCII only (the rest as above).
// Safe to call from any thread; linear in the length of the text.
std::string AnsiCodePageName();
std::string WideToAnsi(std::u16string_view wide);
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
// Whether the ANSI page writes every ASCII character as its own byte (the
// pages of Windows do, CP936 among them; a few iconv pages, such as
// SHIFT_JIS with its yen sign, do not): ASCII text then converts without
// the converter.
bool AnsiKeepsAscii();

// ---- Files --------------------------------------------------------------------
// Paths reach the platform as ANSI text (or UTF-16) and are turned into the
// file system's encoding (UTF-8) here, as Windows' ANSI file functions do.
std::string NativePathFromAnsi(const std::string& ansiPath);
std::string NativePathFromWide(std::u16string_view widePath);
FILE* OpenFileAnsi(const std::string& ansiPath, const char* mode);
FILE* OpenFileWide(std::u16string_view widePath, const char* mode);
bool PathExistsAnsi(const std::string& ansiPath);
// The size in bytes of an open file (any size, 64-bit); false when unknown.
bool OpenFileSize(FILE* file, std::uint64_t* size);
// Copies a regular file. The copy is created readable and writable by the
// user alone (0600); the call fails, leaving the target alone, when anything
// of that name exists (a symbolic link included, never followed).
bool CopyFileNoOverwrite(std::u16string_view from, std::u16string_view to);
// Replaces the file whole: writes a temporary file beside it (a new name,
// 0600) and renames it over the target, so readers see the old or the new
// content whole. A new file is 0600; an existing one keeps its permissions.
// Refused (false, nothing written) when the target exists and is not a
// regular file; a symbolic link there is neither followed nor replaced.
// durable: data and rename reach the disk before it returns (fsync);
// otherwise that is left to the system. Several threads may replace the
// same file at once; it then holds one of their contents whole.
bool ReplaceFileContents(const std::string& nativePath, const std::string& bytes, bool durable = true);

// How OpenPrivateFile starts on a file that already holds something.
enum class PrivateFileStart {
    Append,  // keep the content; every write goes to the end of the file
    Empty,   // empty the file first
};
// Opens a file of the library's own (the log) for writing, in binary mode,
// without following a symbolic link at its last component. A missing file is
// created readable and writable by the user alone (0600). An existing file is
// used only when it is a regular file: a symbolic link, folder, pipe or
// device gives null and is left as it is (and is not emptied). Never waits,
// not even for a pipe's reader. The file is not inherited by child
// processes. Null on any failure.
FILE* OpenPrivateFile(std::u16string_view widePath, PrivateFileStart start);

// ---- Temporary folder of the current user -------------------------------------
// $TMPDIR when set and not empty and it names a directory owned by the user
// that neither group nor others can write; otherwise the private folder
// sga-<uid>/ under $TMPDIR (when set and not empty) or under /tmp, as
// PrivateTempFolderUnder gives it. Refused means an empty result, so files
// named from it fail to open. Always ends with "/" when not empty.
std::u16string TempFolderWide();
// The folder sga-<uid>/ under the folder `base` (a native path), created with
// mode 0700. Empty (refused) when base is a folder whose entries others could
// rename or replace (owned by neither the user nor root, or writable by group
// or others without the sticky bit), or when sga-<uid> is not a directory (a
// symbolic link counts as none) owned by the user that neither group nor
// others can write. Reading rights of group and others are taken away.
std::u16string PrivateTempFolderUnder(const std::string& base);

// ---- Time ----------------------------------------------------------------------
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime NowLocal();
std::int64_t MonotonicMillis();

// ---- Threads ----------------------------------------------------------------------
// Starts a detached thread that takes none of the signals meant for the
// process as a whole (SIGPIPE, SIGINT, job control, timers); false when it
// cannot start.
bool StartDetachedThread(std::function<void()> body);
void SleepMillis(int milliseconds);
// Hands the calling thread's buffer (made with new char[]) to the system:
// it is freed with delete[] when the thread ends, whoever started the
// thread. Null takes back what was handed over (the thread frees it
// itself). One buffer per thread; a second call replaces the first without
// freeing it. Linux: a pthread key's destructor; Windows: a fiber-local
// storage callback (FlsAlloc).
void FreeAtThreadEnd(char* buffer);

// ---- Descriptor limit (added for the transport's bound on active transfers) --------
// How many files and sockets the process may hold open at once (POSIX: the
// soft RLIMIT_NOFILE); 0 when there is no limit or it cannot be read.
std::size_t DescriptorLimit();

// ---- Sockets and their readiness (the transport's event loop) ----------------------
// A socket as the system names it (a descriptor on Linux, a SOCKET on Windows).
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// A new socket for the HTTP library, not inherited by child processes;
// kNoSocket when the system refuses.
SocketHandle OpenSocket(int family, int type, int protocol);
// Closes a socket the library opened. After fork() the child closes the
// sockets it inherited this way too: only its own descriptor goes, the
// connection (and any TLS session on it) stays the parent's.
void CloseSocket(SocketHandle socket);
// True when a socket that should be quiet has something to read or was
// closed or reset by its peer; never waits.
bool SocketHasInput(SocketHandle socket);
// How many of the bytes sent on a TCP socket its peer has acknowledged (a
// running count the system keeps); false where the system does not tell.
bool SocketBytesAcknowledged(SocketHandle socket, std::uint64_t* bytes);
// How many descriptors (files and sockets) the process holds open now; 0
// when that cannot be told.
std::size_t OpenDescriptorCount();

struct SocketEvent {
    SocketHandle socket;
    bool readable;
    bool writable;
    bool failed;  // an error on the socket (a hang-up counts as readable)
};

// Readiness of many sockets for one thread, which waits on it. A wait costs
// in proportion to the sockets that are ready, not to the sockets watched
// (Linux: epoll; Windows: WSAPoll over the watched set). Watch, Forget and
// Closed may be called by a thread other than the waiting one, even while it
// waits (one at a time: the caller serialises them); Wake by any thread.
class SocketPoller {
public:
    virtual ~SocketPoller() = default;
    // Watches socket for reading and/or writing (both false: watches only
    // for errors); replaces what it watched the socket for before. watched:
    // whether it is watched already (since it was last forgotten), which
    // saves the system a failed change of a socket it does not know.
    // Returns whether a wait in progress sees the change (Linux: always;
    // Windows: not for a new socket or new events, which need a Wake).
    virtual bool Watch(SocketHandle socket, bool read, bool write, bool watched) = 0;
    virtual void Forget(SocketHandle socket) = 0;
    // The socket is about to be closed (Linux: closing it is forgetting it).
    virtual void Closed(SocketHandle socket) = 0;
    // Whether the first step of a transfer may be taken at once, on the
    // thread that adds it, rather than after a wait (Windows: no; under
    // Wine a connection that is about to be refused may look complete to a
    // check made right after it was started).
    virtual bool FirstStepAtOnce() const = 0;
    // Waits up to timeoutMillis (-1: no limit) until a socket is ready or
    // Wake is called; the ready sockets replace *events. False on a failure
    // of the system's wait.
    virtual bool Wait(int timeoutMillis, std::vector<SocketEvent>* events) = 0;
    // Ends the current wait, or the next one, early.
    virtual void Wake() = 0;
    // In a child after fork(): closes the poller's own descriptors and
    // nothing else; the object must then only be destroyed or leaked.
    virtual void Abandon() = 0;
};
// Null when the system cannot make one.
std::unique_ptr<SocketPoller> NewSocketPoller();

// ---- fork ----------------------------------------------------------------------------
// Runs prepare before the process forks, parent in the parent and child in
// the child right after (POSIX: pthread_atfork). Windows has no fork: nothing
// is registered.
void RegisterForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());

// ---- HTTP library settings of the platform (added for the transport) ---------------
// Whether the HTTP library's trace goes to the standard error stream when
// SGA_HTTP_TRACE is neither "1" nor "0". Linux: no (a library is silent
// unless asked). Windows: yes, as the library always did there (an
// application's standard error is not visible).
bool HttpTraceOnByDefault();
// Whether the process has a standard error stream to write to. Linux: file
// descriptor 2 is open. Windows: the standard error handle names a file, a
// pipe or a console (a GUI program has none).
bool HasStandardError();
// A file of trusted certificate authorities that replaces the system's store
// for verifying servers. Linux: $SGA_CA_BUNDLE when set and not empty.
// Windows: none (false), the system's store is used.
bool CertificateAuthorityFile(std::string* nativePath);

// How a server's certificate chain was judged after the TLS handshake.
enum class ServerChainVerdict {
    NotHandled,  // the TLS library verified it during the handshake (Linux)
    Trusted,
    Refused,
};
// Whether the platform verifies server chains itself, after the handshake
// and before any request byte is sent (Windows: its chain engine), rather
// than the TLS library during the handshake (Linux: OpenSSL). When it does,
// the TLS library's own verification is turned off and VerifyServerChain
// judges every connection a request uses.
bool VerifiesServerChainItself();
// Judges the chain the server presented on a connection. tlsSession is the
// TLS library's handle of the connection (Schannel: a CtxtHandle*); host is
// the name (or address) the URL gave. Windows: CertGetCertificateChain and
// CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL) against the
// system's roots plus the roots of $SGA_CA_BUNDLE (a PEM file, read once per
// path); revocation is checked where its server answers, and an unknown or
// unreachable revocation status does not refuse. *reason says why a chain
// was refused. Linux: NotHandled.
ServerChainVerdict VerifyServerChain(const void* tlsSession, const std::string& host, std::string* reason);

// The proxy of the system's Internet settings (Windows:
// WinHttpGetIEProxyConfigForCurrentUser, read once per process): the proxy
// text as the system holds it ("host:port" or "http=host:port;https=...")
// and its bypass list ("*.corp;<local>"). False when none is set (and on
// Linux, whose proxies come from the environment alone).
bool SystemProxy(std::string* proxy, std::string* bypass);

// ---- INI profile (Windows profile-function semantics) ------------------------------
// Sections and keys match without regard to case, first match wins, values
// are trimmed of surrounding blanks, lose matching outer quotes and are cut
// to bufferSize - 1 bytes; a default loses its trailing spaces. Windows:
// the system's profile functions, whose rules the Linux emulation follows.
std::string IniReadString(const std::string& section, const std::string& key, const std::string& defaultValue,
                          std::size_t bufferSize, const std::string& iniPathAnsi);
// Blanks, a sign, a 0x/0o/0b prefix and the digits that follow, in 32-bit
// arithmetic that wraps; 0 for text without digits; the default for an
// empty value or a missing key.
int IniReadInt(const std::string& section, const std::string& key, int defaultValue, const std::string& iniPathAnsi);
// Creates file, section or key as needed; replaces the file whole.
// Refused (false, file untouched) when a part holds a line break or NUL, or
// the key is empty or holds "=".
bool IniWriteString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& iniPathAnsi);
// The trimmed value of a key in a file of the same format at a native path;
// false when the file, the section or the key is missing.
bool IniFindValue(const std::string& nativePath, const std::string& section, const std::string& key,
                  std::string* value);

// ---- Registry ------------------------------------------------------------------------
// HKEY_LOCAL_MACHINE\<keyPath> values from $SGA_REGISTRY_FILE (default
// /etc/sga/registry.ini), one section per key path. False when the key does
// not open or the value is missing.
bool RegistryReadLocalMachine(const std::string& keyPath, const std::string& valueName, std::string* value);

// ---- Network adapters --------------------------------------------------------------------
struct NetworkAdapter {
    std::string name;
    unsigned char address[8];
    bool dhcpEnabled;
};
// Interfaces with a 6-byte, not all-zero hardware address in the system's
// order, loopback skipped. dhcpEnabled: the system holds a DHCP lease for the
// interface (the rule, and SGA_DHCP_LEASE_DIRS to search other folders, is
// described in posix/network_adapters.cpp). False when the list cannot be read.
bool ListNetworkAdapters(std::vector<NetworkAdapter>* adapters);

// ---- X.509 -------------------------------------------------------------------------------
struct CertificateFields {
    std::vector<unsigned char> serial;  // content octets, most significant first, leading 0x00 kept
    std::string commonNameAnsi;         // first subject CN in the ANSI code page
};
bool ParseCertificateDer(const std::string& der, CertificateFields* fields);

}  // namespace sga::platform
