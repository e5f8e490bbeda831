// The bytes of an answer held in memory, up to a bound. Grown by a quarter
// at a time with realloc, which the C library serves for large blocks by
// moving pages rather than copying, so an answer near the bound costs little
// more memory than the bound itself (a string doubles and copies).
#pragma once

#include <cstddef>
#include <string_view>

namespace sga {

class AnswerBuffer {
public:
    explicit AnswerBuffer(std::size_t limit) : limit_(limit) {}
    ~AnswerBuffer();
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;

    enum class Added { Yes, OverLimit, NoMemory };
    Added Append(const char* data, std::size_t length);
    void Assign(std::string_view text);
    // Keeps the memory for the next attempt.
    void Clear() { size_ = 0; }

    std::size_t Size() const { return size_; }
    std::string_view View() const { return std::string_view(data_ != nullptr ? data_ : "", size_); }
    // NUL-terminated.
    const char* CStr();

private:
    bool Reserve(std::size_t capacity);

    const std::size_t limit_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes that data_ holds, the terminator's included
};

}  // namespace sga
