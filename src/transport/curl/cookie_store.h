// The process-wide cookie store behind "curlpost.cookie" in the temporary
// folder. The cookies themselves live in the HTTP library's one cookie jar,
// which the loop's share handle gives every transfer (they all run on the
// loop thread, so the jar never sees two at once): a request carries the
// jar's cookies without being fed them. The store is the jar's copy for the
// file, made again after each answer that set a cookie, and it keeps the jar
// bounded: at most kMaxPerDomain cookies per domain and kMaxCookies in all;
// beyond either the least recently used go (a cookie is used when an answer
// sets it and whenever a request goes to its domain).
//
// The file is a cache of the store, kept across processes. It is rewritten
// whole (temporary file and rename, no fsync) outside the lock: at once when
// cookies change after a quiet interval, otherwise at most once per interval
// by a writer thread while they keep changing, and once more when the process
// exits normally (or the library is unloaded).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sga {

class CookieStore {
public:
    static constexpr std::size_t kMaxPerDomain = 50;
    static constexpr std::size_t kMaxCookies = 3000;

    static CookieStore& Instance();

    // The jar is reached through a handle of the loop's that uses it and
    // carries no transfer (the library takes no more cookies through a
    // handle whose answer set its limit of them).
    //
    // Gives the jar every stored cookie, and nothing else (read from the
    // file on first use); a new loop does this once, and again whenever
    // Generation() has moved on from the *generation it loaded. The HTTP
    // library's code when it refuses a line.
    CURLcode Load(CURL* jar, std::uint64_t* generation);
    std::uint64_t Generation() const { return generation_.load(std::memory_order_relaxed); }
    // A request goes to host (as its URL names it): the cookies of its
    // domains are used now.
    void NoteRequest(std::string_view host);
    // An answer set cookies: the store becomes what the jar holds, trimmed
    // to the bounds (the jar too), and the file's rewrite is scheduled when
    // something changed.
    CURLcode Collect(CURL* jar);
    // Writes the file now when the store holds changes it does not have yet.
    void FlushPending();

    // Held across fork() so that the child's copy of the store is whole; the
    // child has no writer thread, and starts one when it needs it.
    void LockForFork();
    void UnlockAfterFork(bool child);

    // The cookie file: the temporary folder (ANSI) followed by "curlpost.cookie".
    std::string Path();
    // The lines the store holds, in file order.
    std::size_t Count();

    static constexpr int kWriteIntervalMillis = 1000;
    // Tests shorten or lengthen the interval through this core.
    void SetWriteIntervalForTests(int millis);
    // Tests that start over within one process: the store forgets its
    // cookies and its file, and reads the file again on next use.
    void ResetForTests();

private:
    struct Entry {
        std::string line;    // Netscape format
        std::string domain;  // without a leading dot, lower case
        std::uint64_t setAt;
    };
    // By key (domain, path, name), so the file is written in a stable order.
    using Lines = std::map<std::string, Entry>;
    using Snapshot = std::shared_ptr<const Lines>;

    CookieStore();
    void LoadOnce();
    // Drops the least recently used beyond the bounds; true when any went.
    bool Trim(Lines* lines) const;
    std::uint64_t LastUse(const Entry& entry) const;
    // Called with the lock held after a change: the caller writes now (true,
    // with what to write) or the writer thread is told to.
    bool ScheduleWrite(std::unique_lock<std::mutex>& lock, Snapshot* lines, std::uint64_t* version);
    // Has the writer thread write the store once an interval has passed.
    void ScheduleWriter(std::unique_lock<std::mutex>& lock);
    void WriterLoop();
    // Writes the file; a failed write leaves the store marked as holding
    // changes, and with retryLater the writer tries once more.
    void Write(const Snapshot& lines, std::uint64_t version, bool retryLater);

    std::mutex mutex_;
    bool loaded_ = false;
    std::string path_;        // ANSI, as the system names it to the application
    std::string nativePath_;  // the same file in the file system's encoding
    Snapshot lines_;          // replaced whole on every change, so a writer's copy stays as it was
    std::uint64_t clock_ = 0;  // orders sets and uses
    std::unordered_map<std::string, std::uint64_t> domainUse_;  // domains that hold cookies

    // Rewriting the file; all under mutex_.
    std::uint64_t version_ = 0;  // grows with every change
    bool dirty_ = false;         // the store holds changes the file does not
    std::int64_t lastWriteMillis_ = 0;
    bool wroteOnce_ = false;
    bool writerStarted_ = false;
    bool writerScheduled_ = false;
    std::condition_variable writerWake_;
    int intervalMillis_ = kWriteIntervalMillis;

    // Writes one at a time, the newest only: a write of an older snapshot
    // that comes late is skipped. Taken before mutex_, never while holding it.
    std::mutex writeMutex_;
    std::uint64_t writtenVersion_ = 0;

    std::atomic<std::uint64_t> generation_{1};  // moves on when tests start over
};

// The host a URL names, as the request's cookies are chosen for it: after
// the scheme and any user part, up to the port or the path; lower case.
std::string CookieHostOf(std::string_view url);

}  // namespace sga
