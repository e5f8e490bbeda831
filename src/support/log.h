// The process-wide log of failed requests: one file per local hour in the
// user's temporary folder, lines "[ERROR] message [yyyy-mm-dd hh:mm:ss]" with
// CR LF, emptied when beyond 10 MiB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <string>

namespace sga {

namespace platform {
struct LocalTime;
}

class CLog {
public:
    static constexpr std::uint32_t kDefaultSizeCap = 10485760;
    // What CurrentSize reports while the file cannot be measured.
    static constexpr std::uint32_t kUnknownSize = 4294967295u;

    CLog();
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // The one log of the process. It is never destroyed, so a library thread that
    // still writes while the process exits finds it intact.
    static CLog& Instance();

    // A writer holds this for its whole sequence (OpenHourlyFile, its Writes,
    // and a transfer's final lines and Close). The lock is recursive, and
    // every method below also takes it, so each is safe on its own too.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }
    // At exit (an exit handler): lets a writer in progress finish, then keeps
    // the lock, so the log's stream is closed here and never again by a
    // library thread while the C runtime closes the streams it knows.
    void StopForExit();
    // Held across fork() so that the child's copy of the log is whole.
    void LockForFork() { mutex_.lock(); }
    void UnlockAfterFork() { mutex_.unlock(); }

    // Opens path for appending (creating it 0600); the log is open exactly
    // when that succeeds. A symbolic link or anything but a regular file
    // under that name is not opened.
    void Open(const std::u16string& path);
    // Harmless when the log is not open.
    void Close();
    // Close, then Open the file of the current local hour in the temporary
    // folder; stays closed when there is no temporary folder.
    void OpenHourlyFile();
    // The same for the hour of a local time already read, so that a caller
    // can name another file from that one reading.
    void OpenHourlyFileAt(const platform::LocalTime& now);
    // Writes prefix, message and time stamp as one line, every "\n" stored
    // as CR LF, and flushes. Dropped when the log is closed or level is
    // above the maximum level (1). Empties the file first when it is larger
    // than the size cap.
    void Write(int level, const std::string& message);
    // Reopens the remembered path emptied; the log stays closed when that fails.
    void Truncate();
    // Size of the open file in bytes; 0 when closed; kUnknownSize while the
    // stream is in a failed state.
    std::uint32_t CurrentSize();

    bool IsOpen() const;
    // Name of the hourly file for the given local date and hour.
    static std::u16string HourlyFileName(const std::u16string& folder, int year, int month, int day, int hour);

    // For tests: the size cap (0 means no cap).
    void SetSizeCapForTest(std::uint32_t cap);

private:
    void CloseStream();

    mutable std::recursive_mutex mutex_;
    std::atomic<bool> exiting_{false};
    FILE* stream_ = nullptr;
    bool open_ = false;
    bool failed_ = false;
    std::u16string rememberedPath_;
    int maxLevel_ = 1;
    bool prefix_ = true;
    std::uint32_t sizeCap_ = kDefaultSizeCap;
};

}  // namespace sga
