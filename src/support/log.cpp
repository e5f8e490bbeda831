#include "support/log.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace sga {

namespace {

const char* PrefixForLevel(int level) {
    if (level <= 1) return "[ERROR] ";
    if (level == 2) return "[WARN] ";
    return "[INFORMATION] ";
}

// The file is opened in binary mode and line ends are written as CR LF here,
// so the file holds the same bytes on every platform.
void AppendWithCrLf(std::string* out, const std::string& text) {
    for (char ch : text) {
        if (ch == '\n') {
            out->push_back('\r');
        }
        out->push_back(ch);
    }
}

}  // namespace

CLog::CLog() = default;

CLog::~CLog() {
    if (open_) {
        CloseStream();
    }
}

namespace {

void StopLogAtExit() { CLog::Instance().StopForExit(); }

}  // namespace

CLog& CLog::Instance() {
    // Deliberately never deleted: the library's threads may still write
    // while static objects are being destroyed at exit.
    static CLog* const instance = [] {
        CLog* log = new CLog();
        std::atexit(&StopLogAtExit);
        return log;
    }();
    return *instance;
}

void CLog::StopForExit() {
    // Once the exit handlers have run, the C runtime closes every stream
    // still open; a library thread writing the log meanwhile would then
    // close the log's stream a second time. The writer in progress may end
    // (a bounded wait: at a Windows process exit it may have been ended in
    // the middle), and no later one begins: the lock stays with the exit.
    exiting_.store(true);
    for (int waited = 0; waited < 500; ++waited) {
        if (mutex_.try_lock()) {
            if (open_) CloseStream();
            open_ = false;
            return;
        }
        platform::SleepMillis(1);
    }
}

void CLog::CloseStream() {
    failed_ = false;
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    open_ = false;
}

void CLog::Open(const std::u16string& path) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (exiting_.load()) return;
    if (open_) {
        CloseStream();
    }
    // The log lives in the temporary folder: created 0600, and a symbolic
    // link or anything but a regular file under its name is not written.
    stream_ = platform::OpenPrivateFile(path, platform::PrivateFileStart::Append);
    failed_ = stream_ == nullptr;
    open_ = stream_ != nullptr;
    maxLevel_ = 1;
    // The path is kept as UTF-16 and reopened by that name. Where the log
    // held it as multibyte text, a folder name the conversion could not
    // represent left it empty and the file was never emptied; UTF-16 paths
    // always reach the file system here, so that case cannot arise.
    rememberedPath_ = path;
}

void CLog::Close() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    CloseStream();
}

void CLog::OpenHourlyFile() { OpenHourlyFileAt(platform::NowLocal()); }

void CLog::OpenHourlyFileAt(const platform::LocalTime& now) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Close();
    const std::u16string folder = platform::TempFolderWide();
    if (folder.empty()) {
        // Without a folder the name would be relative to whatever the
        // current directory is; treat it as a file that cannot be opened.
        failed_ = true;
        maxLevel_ = 1;
        rememberedPath_.clear();
        return;
    }
    Open(HourlyFileName(folder, now.year, now.month, now.day, now.hour));
}

void CLog::Write(int level, const std::string& message) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!open_ || level > maxLevel_) {
        return;
    }
    std::string text = prefix_ ? std::string(PrefixForLevel(level)) + message : message;
    if (sizeCap_ != 0 && CurrentSize() > sizeCap_) {
        Truncate();
        if (!open_) {
            return;
        }
    }

    const platform::LocalTime now = platform::NowLocal();
    char stamp[100] = {};
    std::snprintf(stamp, sizeof stamp, " [%04d-%02d-%02d %02d:%02d:%02d]\n", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);

    std::string line;
    line.reserve(text.size() + sizeof stamp + 8);
    AppendWithCrLf(&line, text);
    AppendWithCrLf(&line, stamp);
    // A failed write is not reported; the next Write finds the size
    // unreadable and starts the file afresh.
    if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) {
        failed_ = true;
    }
    if (std::fflush(stream_) != 0) {
        failed_ = true;
    }
}

void CLog::Truncate() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!open_ || rememberedPath_.empty()) {
        return;
    }
    CloseStream();
    stream_ = platform::OpenPrivateFile(rememberedPath_, platform::PrivateFileStart::Empty);
    failed_ = stream_ == nullptr;
    open_ = stream_ != nullptr;
}

std::uint32_t CLog::CurrentSize() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!open_) {
        return 0;
    }
    if (failed_ || std::ferror(stream_) != 0) {
        return kUnknownSize;
    }
    const long position = std::ftell(stream_);
    if (position < 0 || std::fseek(stream_, 0, SEEK_END) != 0) {
        failed_ = true;
        return kUnknownSize;
    }
    const long end = std::ftell(stream_);
    if (std::fseek(stream_, position, SEEK_SET) != 0 || end < 0) {
        failed_ = true;
        return kUnknownSize;
    }
    // A file beyond 4 GiB (grown by someone else) counts as beyond any cap
    // rather than wrapping around to a small size.
    if (static_cast<unsigned long>(end) >= kUnknownSize) {
        return kUnknownSize;
    }
    return static_cast<std::uint32_t>(end);
}

bool CLog::IsOpen() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return open_;
}

void CLog::SetSizeCapForTest(std::uint32_t cap) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    sizeCap_ = cap;
}

std::u16string CLog::HourlyFileName(const std::u16string& folder, int year, int month, int day, int hour) {
    char name[64] = {};
    std::snprintf(name, sizeof name, "ksopenapilog_%02d%02d%02d%02d.log", year, month, day, hour);
    // The name is ASCII, so each byte is one UTF-16 unit. The folder and the
    // name are not limited to 260 units here: a path too long for the file
    // system simply fails to open, and the line is dropped.
    std::u16string path = folder;
    for (const char* p = name; *p != '\0'; ++p) {
        path.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    return path;
}

}  // namespace sga
