#include "transport/cookie_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "support/text.h"
#include "transport/curl_owners.h"

namespace sga {

namespace {

// Netscape lines: domain, tail match, path, secure, expiry, name, value.
// The key is domain, path and name; the fields are found in place, since
// every answer that sets a cookie passes each of its lines through here.
bool KeyOf(const std::string& line, std::string* key) {
    if (line.empty()) return false;
    constexpr const char kHttpOnly[] = "#HttpOnly_";
    constexpr std::size_t kHttpOnlyLength = sizeof kHttpOnly - 1;
    const bool httpOnly = line.compare(0, kHttpOnlyLength, kHttpOnly) == 0;
    if (line[0] == '#' && !httpOnly) return false;
    // Start of each of the first six fields; the sixth runs to the next tab
    // or the end of the line.
    std::size_t starts[6];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        starts[count++] = start;
        if (count == 6) break;
        const auto tab = line.find('\t', start);
        if (tab == std::string::npos) return false;
        start = tab + 1;
    }
    auto field = [&](std::size_t index, std::size_t* from, std::size_t* length) {
        *from = starts[index];
        const std::size_t end = index + 1 < count ? starts[index + 1] - 1 : line.find('\t', *from);
        *length = (end == std::string::npos ? line.size() : end) - *from;
    };
    std::size_t from = 0;
    std::size_t length = 0;
    key->clear();
    field(0, &from, &length);
    if (httpOnly) {
        from += kHttpOnlyLength;
        length -= kHttpOnlyLength;
    }
    key->append(line, from, length).push_back('\t');
    field(2, &from, &length);
    key->append(line, from, length).push_back('\t');
    field(5, &from, &length);
    key->append(line, from, length);
    return true;
}

// A cookie no server can set (a reserved name), fed to a new handle only to
// start its cookie engine.
constexpr const char* kEngineStarter = "sga.invalid\tFALSE\t/\tFALSE\t0\tsga-engine\t1";

// Writes what the store holds when the process ends normally (or the
// library is unloaded). The store itself is never destroyed, since workers
// may still use it while the process exits.
struct FlushAtExit {
    ~FlushAtExit() { CookieStore::Instance().FlushPending(); }
} flushAtExit;

}  // namespace

CookieStore& CookieStore::Instance() {
    static CookieStore* const store = new CookieStore();
    return *store;
}

CookieStore::CookieStore() : lines_(std::make_shared<const Lines>()) {}

std::string CookieStore::Path() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    return path_;
}

void CookieStore::LoadOnce() {
    if (loaded_) return;
    loaded_ = true;
    const std::u16string folder = platform::TempFolderWide();
    if (folder.empty()) return;
    path_ = platform::WideToAnsi(folder) + "curlpost.cookie";
    nativePath_ = platform::NativePathFromAnsi(path_);
    FILE* file = platform::OpenFileAnsi(path_, "rb");
    if (file == nullptr) return;
    OutputFile owned(file);
    std::string content;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
    owned.reset();
    auto lines = std::make_shared<Lines>();
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string key;
        if (KeyOf(line, &key)) (*lines)[key] = line;
        start = end + 1;
    }
    lines_ = std::move(lines);
}

CURLcode CookieStore::Feed(CURL* handle, bool freshHandle, const Snapshot& held, Snapshot* fed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LoadOnce();
        *fed = lines_;
    }
    // Snapshots are never changed, so the same one means the same cookies:
    // the engine already holds what it would be given.
    if (!freshHandle && held && held == *fed) return CURLE_OK;
    // The snapshot never changes, so the handle is fed without the lock.
    // A new handle's cookie engine is started by a cookie line rather than
    // CURLOPT_COOKIEFILE "": libcurl 7.88 loses (leaks) the list behind that
    // option at every curl_easy_reset, while an engine once started stays on
    // across resets. The line goes with "ALL" at once.
    CURLcode code = CURLE_OK;
    if (freshHandle) code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, kEngineStarter);
    // A pooled handle still holds the cookies of its last request: they go
    // first, the store is the one source of cookies.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    for (const auto& entry : **fed) {
        if (code != CURLE_OK) break;
        code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, entry.second.c_str());
    }
    return code;
}

CookieStore::Snapshot CookieStore::Collect(CURL* handle, const Snapshot& fed) {
    struct curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return nullptr;
    HeaderList owned(cookies);
    Lines seen;
    for (struct curl_slist* item = cookies; item != nullptr; item = item->next) {
        std::string key;
        const std::string line = item->data;
        if (KeyOf(line, &key)) seen[key] = line;
    }
    owned.reset();
    const Lines empty;
    const Lines& before = fed ? *fed : empty;

    std::unique_lock<std::mutex> lock(mutex_);
    std::shared_ptr<Lines> merged;  // made on the first change only
    auto edit = [&]() -> Lines& {
        if (!merged) merged = std::make_shared<Lines>(*lines_);
        return *merged;
    };
    for (const auto& entry : before) {
        if (seen.count(entry.first) != 0) continue;
        const auto stored = lines_->find(entry.first);
        if (stored != lines_->end() && stored->second == entry.second) edit().erase(entry.first);
    }
    for (const auto& entry : seen) {
        const auto old = before.find(entry.first);
        if (old != before.end() && old->second == entry.second) continue;
        const auto stored = lines_->find(entry.first);
        if (stored == lines_->end() || stored->second != entry.second) edit()[entry.first] = entry.second;
    }
    if (!merged) return *lines_ == seen ? lines_ : nullptr;
    lines_ = std::move(merged);
    Snapshot held = *lines_ == seen ? lines_ : nullptr;
    ++version_;
    dirty_ = true;
    Snapshot toWrite;
    std::uint64_t version = 0;
    if (!ScheduleWrite(lock, &toWrite, &version)) return held;
    lock.unlock();
    Write(toWrite, version, true);
    return held;
}

bool CookieStore::ScheduleWrite(std::unique_lock<std::mutex>& lock, Snapshot* lines, std::uint64_t* version) {
    const std::int64_t now = platform::MonotonicMillis();
    if (!wroteOnce_ || now - lastWriteMillis_ >= intervalMillis_) {
        // Quiet for an interval: this change is written at once, by the
        // worker that made it, after it has let go of the lock.
        wroteOnce_ = true;
        lastWriteMillis_ = now;
        dirty_ = false;
        *lines = lines_;
        *version = version_;
        return true;
    }
    ScheduleWriter(lock);
    return false;
}

void CookieStore::ScheduleWriter(std::unique_lock<std::mutex>& lock) {
    if (writerScheduled_) return;
    writerScheduled_ = true;
    if (writerStarted_) {
        writerWake_.notify_one();
        return;
    }
    writerStarted_ = true;
    lock.unlock();
    bool started = false;
    try {
        started = platform::StartDetachedThread([this] { WriterLoop(); });
    } catch (...) {
    }
    lock.lock();
    if (!started) {
        // No thread: the change waits for the next one, or for the exit.
        writerStarted_ = false;
        writerScheduled_ = false;
    }
}

// The writer thread, started on the first change that comes within an
// interval of a write; it waits for the interval to pass and writes the
// newest store, for as long as the process lives.
void CookieStore::WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        writerWake_.wait(lock, [&] { return writerScheduled_; });
        for (;;) {
            const std::int64_t due = lastWriteMillis_ + intervalMillis_;
            const std::int64_t now = platform::MonotonicMillis();
            if (now >= due) break;
            writerWake_.wait_for(lock, std::chrono::milliseconds(due - now));
        }
        writerScheduled_ = false;
        if (!dirty_) continue;  // written meanwhile
        lastWriteMillis_ = platform::MonotonicMillis();
        dirty_ = false;
        const Snapshot lines = lines_;
        const std::uint64_t version = version_;
        lock.unlock();
        Write(lines, version, false);
        lock.lock();
    }
}

void CookieStore::LockForFork() {
    writeMutex_.lock();
    mutex_.lock();
}

void CookieStore::UnlockAfterFork(bool child) {
    if (child) {
        writerStarted_ = false;
        writerScheduled_ = false;
    }
    mutex_.unlock();
    writeMutex_.unlock();
}

void CookieStore::FlushPending() {
    Snapshot lines;
    std::uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dirty_) return;
        dirty_ = false;
        lastWriteMillis_ = platform::MonotonicMillis();
        lines = lines_;
        version = version_;
    }
    Write(lines, version, false);
}

void CookieStore::Write(const Snapshot& lines, std::uint64_t version, bool retryLater) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (version <= writtenVersion_ || nativePath_.empty()) return;
    std::string content = "# Netscape HTTP Cookie File\n";
    for (const auto& entry : *lines) content += entry.second + "\n";
    // A cache of session cookies: the atomic rename is enough, no fsync.
    if (platform::ReplaceFileContents(nativePath_, content, false)) {
        writtenVersion_ = version;
        return;
    }
    // Not written (the folder full, a reader holding the file): the store
    // still holds changes the file lacks. A worker's write is tried once more
    // by the writer after an interval; otherwise the next change or the exit
    // writes them.
    std::unique_lock<std::mutex> storeLock(mutex_);
    dirty_ = true;
    if (!retryLater) return;
    lastWriteMillis_ = platform::MonotonicMillis();
    ScheduleWriter(storeLock);
}

void CookieStore::SetWriteIntervalForTests(int millis) {
    std::lock_guard<std::mutex> lock(mutex_);
    intervalMillis_ = millis;
    writerWake_.notify_one();
}

}  // namespace sga
