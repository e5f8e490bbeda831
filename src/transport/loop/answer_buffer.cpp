/*
 * Collects an answer in one realloc-grown block, with room kept for a terminator beyond the size
 * limit. Append reports a refusal by its result, while Assign and CStr throw when memory runs out.
 */
#include "transport/loop/answer_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sga {

namespace {

constexpr std::size_t kFirstCapacity = 4096;

}  // namespace

AnswerBuffer::~AnswerBuffer() { std::free(data_); }

bool AnswerBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    // A failed realloc leaves the old block valid, so the bytes collected so far survive.
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = capacity;
    return true;
}

AnswerBuffer::Added AnswerBuffer::Append(const char* data, std::size_t length) {
    // Written as a subtraction because size_ never exceeds limit_, whereas size_ + length could
    // overflow.
    if (length > limit_ - size_) return Added::OverLimit;
    const std::size_t needed = size_ + length + 1;
    if (needed > capacity_) {
        // With 4000 bytes in a 4096-byte block, adding 200 needs 4201; a quarter more is 5120,
        // which wins unless limit_ + 1 is smaller.
        const std::size_t wanted = std::max({needed, capacity_ + capacity_ / 4, kFirstCapacity});
        if (!Reserve(std::min(wanted, limit_ + 1))) return Added::NoMemory;
    }
    if (length != 0) std::memcpy(data_ + size_, data, length);
    size_ += length;
    return Added::Yes;
}

void AnswerBuffer::Assign(std::string_view text) {
    size_ = 0;
    // Text beyond the limit is cut off, so OverLimit cannot come back here.
    if (Append(text.data(), std::min(text.size(), limit_)) == Added::NoMemory) throw std::bad_alloc();
}

const char* AnswerBuffer::CStr() {
    if (!Reserve(size_ + 1)) throw std::bad_alloc();
    data_[size_] = '\0';
    return data_;
}

}  // namespace sga
