// The process-wide cookie store behind "curlpost.cookie" in the temporary
// folder. Concurrent handles sharing one cookie jar file lose cookies, so the
// store is owned here under a lock: each handle's cookie engine is emptied and
// fed the stored cookies before its transfer, and what the transfer changed is
// merged back afterwards.
//
// The file is a cache of the store, kept across processes. It is rewritten
// whole (temporary file and rename, no fsync) outside the lock: at once when
// cookies change after a quiet interval, otherwise at most once per interval
// by a writer thread while they keep changing, and once more when the process
// exits normally (or the library is unloaded).
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sga {

class CookieStore {
public:
    // Netscape lines by key (domain, path, name).
    using Lines = std::map<std::string, std::string>;
    using Snapshot = std::shared_ptr<const Lines>;

    static CookieStore& Instance();

    // Starts a new handle's cookie engine, empties it and gives it every
    // stored cookie; *fed receives what it was given, for Collect. A handle
    // whose engine holds exactly the store's current snapshot (held, as
    // Collect or an earlier Feed left it) is not fed again. The HTTP
    // library's code when it refuses an option.
    CURLcode Feed(CURL* handle, bool freshHandle, const Snapshot& held, Snapshot* fed);
    // Merges what the transfer changed into the store (a cookie that was fed
    // but is gone was removed by the server). Cookies the transfer left as
    // fed are not written back, so a concurrent transfer's newer value
    // survives. Schedules the file's rewrite when something changed.
    // Returns the store's snapshot when the handle's engine now holds
    // exactly that, else null.
    Snapshot Collect(CURL* handle, const Snapshot& fed);
    // Writes the file now when the store holds changes it does not have yet.
    void FlushPending();

    // Held across fork() so that the child's copy of the store is whole; the
    // child has no writer thread, and starts one when it needs it.
    void LockForFork();
    void UnlockAfterFork(bool child);

    // The cookie file: the temporary folder (ANSI) followed by "curlpost.cookie".
    std::string Path();

    static constexpr int kWriteIntervalMillis = 1000;
    // Tests shorten or lengthen the interval through this core.
    void SetWriteIntervalForTests(int millis);
    // Tests that run many cases in one process start each from an empty
    // store that reads the file again on its next use; no write of what the
    // store held before follows (cookie_store_reset.cpp).
    void ResetForTests();

private:
    CookieStore();
    void LoadOnce();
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
    Snapshot lines_;          // replaced whole on every change, so a fed copy stays as it was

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
};

}  // namespace sga
