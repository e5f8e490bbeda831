#include "transport/curl/cookie_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "support/text.h"
#include "transport/curl/curl_owners.h"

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
    // No host has an empty domain, and the HTTP library reads a domain that
    // begins with '#' as a comment; it drops one leading dot as it reads, so
    // a domain of two (".." or "..x") still begins with one, which no host
    // does. Such a line is no cookie any request could carry, and would not
    // read back as the one written.
    if (length == 0 || line[from] == '#' || (length == 1 && line[from] == '.') ||
        (length >= 2 && line[from] == '.' && line[from + 1] == '.'))
        return false;
    key->append(line, from, length).push_back('\t');
    field(2, &from, &length);
    key->append(line, from, length).push_back('\t');
    field(5, &from, &length);
    key->append(line, from, length);
    return true;
}

// Writes what the store holds when the process ends normally (or the
// library is unloaded). The store itself is never destroyed, since library
// threads may still use it while the process exits.
struct FlushAtExit {
    ~FlushAtExit() { CookieStore::Instance().FlushPending(); }
} flushAtExit;

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The domain a key (domain, path, name) belongs to.
std::string DomainOf(const std::string& key) {
    std::string_view domain(key.data(), key.find('\t'));
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    return LowerAscii(domain);
}

}  // namespace

std::string CookieHostOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    const auto user = url.rfind('@');
    if (user != std::string_view::npos) url.remove_prefix(user + 1);
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        return LowerAscii(url.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return LowerAscii(url.substr(0, url.find(':')));
}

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

std::size_t CookieStore::Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    return lines_->size();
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
        // Later lines of the file count as set later.
        if (KeyOf(line, &key)) {
            std::string domain = DomainOf(key);
            (*lines)[key] = Entry{std::move(line), std::move(domain), ++clock_};
        }
        start = end + 1;
    }
    // A file from before the bounds (or edited by hand) is trimmed as it is read.
    Trim(lines.get());
    for (const auto& entry : *lines) domainUse_.emplace(entry.second.domain, 0);
    lines_ = std::move(lines);
}

std::uint64_t CookieStore::LastUse(const Entry& entry) const {
    const auto used = domainUse_.find(entry.domain);
    return used != domainUse_.end() && used->second > entry.setAt ? used->second : entry.setAt;
}

bool CookieStore::Trim(Lines* lines) const {
    std::unordered_map<std::string, std::vector<Lines::iterator>> byDomain;
    for (auto it = lines->begin(); it != lines->end(); ++it) byDomain[it->second.domain].push_back(it);
    const auto older = [this](Lines::iterator a, Lines::iterator b) { return LastUse(a->second) < LastUse(b->second); };
    bool trimmed = false;
    for (auto& domain : byDomain) {
        auto& entries = domain.second;
        if (entries.size() <= kMaxPerDomain) continue;
        // Within a domain every cookie goes with the same requests: the one
        // set longest ago goes first.
        std::sort(entries.begin(), entries.end(),
                  [](Lines::iterator a, Lines::iterator b) { return a->second.setAt < b->second.setAt; });
        for (std::size_t i = 0; i + kMaxPerDomain < entries.size(); ++i) lines->erase(entries[i]);
        trimmed = true;
    }
    if (lines->size() <= kMaxCookies) return trimmed;
    std::vector<Lines::iterator> all;
    all.reserve(lines->size());
    for (auto it = lines->begin(); it != lines->end(); ++it) all.push_back(it);
    const std::size_t excess = all.size() - kMaxCookies;
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(excess), all.end(), older);
    for (std::size_t i = 0; i < excess; ++i) lines->erase(all[i]);
    return true;
}

CURLcode CookieStore::Load(CURL* handle, std::uint64_t* generation) {
    Snapshot lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LoadOnce();
        lines = lines_;
        *generation = generation_;
    }
    CURLcode code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    for (const auto& entry : *lines) {
        if (code != CURLE_OK) break;
        code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, entry.second.line.c_str());
    }
    return code;
}

void CookieStore::NoteRequest(std::string_view host) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (domainUse_.empty()) return;
    // The host and every domain above it ("a.b.example", "b.example", "example").
    for (;;) {
        const auto found = domainUse_.find(std::string(host));
        if (found != domainUse_.end()) found->second = ++clock_;
        const auto dot = host.find('.');
        if (dot == std::string_view::npos) return;
        host.remove_prefix(dot + 1);
    }
}

CURLcode CookieStore::Collect(CURL* handle) {
    struct curl_slist* cookies = nullptr;
    const CURLcode got = curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies);
    if (got != CURLE_OK) return got;
    HeaderList owned(cookies);
    std::unique_lock<std::mutex> lock(mutex_);
    LoadOnce();
    auto seen = std::make_shared<Lines>();
    for (struct curl_slist* item = cookies; item != nullptr; item = item->next) {
        std::string key;
        std::string line = item->data;
        if (!KeyOf(line, &key)) continue;
        const auto before = lines_->find(key);
        // A cookie set again with the same line keeps its age.
        const std::uint64_t setAt =
            before != lines_->end() && before->second.line == line ? before->second.setAt : ++clock_;
        std::string domain = DomainOf(key);
        seen->emplace(std::move(key), Entry{std::move(line), std::move(domain), setAt});
    }
    owned.reset();
    const bool trimmed = Trim(seen.get());
    bool changed = trimmed || seen->size() != lines_->size();
    auto b = lines_->begin();
    for (auto a = seen->cbegin(); !changed && a != seen->cend(); ++a, ++b)
        changed = a->first != b->first || a->second.line != b->second.line;
    if (!changed) return CURLE_OK;
    lines_ = seen;
    std::unordered_map<std::string, std::uint64_t> uses;
    for (const auto& entry : *lines_) {
        const auto used = domainUse_.find(entry.second.domain);
        uses.emplace(entry.second.domain, used != domainUse_.end() ? used->second : 0);
    }
    domainUse_.swap(uses);
    ++version_;
    dirty_ = true;
    Snapshot toWrite;
    std::uint64_t version = 0;
    const bool writeNow = ScheduleWrite(lock, &toWrite, &version);
    lock.unlock();
    CURLcode code = CURLE_OK;
    if (trimmed) {
        // The jar is emptied and given back what the store kept.
        code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
        for (const auto& entry : *seen) {
            if (code != CURLE_OK) break;
            code = curl_easy_setopt(handle, CURLOPT_COOKIELIST, entry.second.line.c_str());
        }
    }
    if (writeNow) Write(toWrite, version, true);
    return code;
}

bool CookieStore::ScheduleWrite(std::unique_lock<std::mutex>& lock, Snapshot* lines, std::uint64_t* version) {
    const std::int64_t now = platform::MonotonicMillis();
    if (!wroteOnce_ || now - lastWriteMillis_ >= intervalMillis_) {
        // Quiet for an interval: this change is written at once, by the
        // thread that collected it, after it has let go of the lock.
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
    for (const auto& entry : *lines) content += entry.second.line + "\n";
    // A cache of session cookies: the atomic rename is enough, no fsync.
    if (platform::ReplaceFileContents(nativePath_, content, false)) {
        writtenVersion_ = version;
        return;
    }
    // Not written (the folder full, a reader holding the file): the store
    // still holds changes the file lacks. A collecting thread's write is tried once more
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

void CookieStore::ResetForTests() {
    std::lock_guard<std::mutex> writeLock(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_ = false;
    path_.clear();
    nativePath_.clear();
    lines_ = std::make_shared<const Lines>();
    domainUse_.clear();
    dirty_ = false;
    wroteOnce_ = false;
    writtenVersion_ = version_;
    generation_.fetch_add(1);
}

}  // namespace sga
