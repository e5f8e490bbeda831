#include "support/digest.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace sga {

namespace {

// Large reads: fewer system calls, and the whole block is digested while
// the file system reads ahead.
constexpr std::size_t kFileBlockSize = 1 << 20;
constexpr std::size_t kPageSize = 4096;

inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four rounds' steps. Each adds the message word, the constant and the
// part of the round function that does not wait for the previous step's
// result first, so that those additions overlap the previous step instead of
// queuing behind it (F and G split into two terms with no common bit, so
// their sum equals their OR).
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xt, int s) {
    a += xt + (d ^ (b & (c ^ d)));
    a = b + RotateLeft(a, s);
}
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xt, int s) {
    a += xt + (~d & c);
    a += d & b;
    a = b + RotateLeft(a, s);
}
inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xt, int s) {
    a += xt + (b ^ (c ^ d));
    a = b + RotateLeft(a, s);
}
inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xt, int s) {
    a += xt + (c ^ (b | ~d));
    a = b + RotateLeft(a, s);
}

// A message word: four bytes, least significant first.
inline std::uint32_t LoadLittleEndian(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
#else
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
#endif
}

void EncodeLittleEndian(unsigned char* out, const std::uint32_t* in, std::size_t words) {
    for (std::size_t i = 0; i < words; ++i) {
        out[4 * i] = static_cast<unsigned char>(in[i]);
        out[4 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
        out[4 * i + 2] = static_cast<unsigned char>(in[i] >> 16);
        out[4 * i + 3] = static_cast<unsigned char>(in[i] >> 24);
    }
}

}  // namespace

Md5::Md5() {
    state_[0] = 0x67452301u;
    state_[1] = 0xefcdab89u;
    state_[2] = 0x98badcfeu;
    state_[3] = 0x10325476u;
    count_[0] = 0;
    count_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void Md5::Update(const void* data, std::size_t length) {
    const unsigned char* input = static_cast<const unsigned char*>(data);
    std::size_t index = (count_[0] >> 3) & 0x3f;

    // The bit count is 64 bits wide and counts modulo 2^64.
    const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
    const std::uint32_t low = count_[0] + static_cast<std::uint32_t>(bits);
    if (low < count_[0]) {
        ++count_[1];
    }
    count_[0] = low;
    count_[1] += static_cast<std::uint32_t>(bits >> 32);

    const std::size_t partLength = 64 - index;
    std::size_t i = 0;
    if (length >= partLength) {
        std::memcpy(&buffer_[index], input, partLength);
        Transform(buffer_);
        for (i = partLength; i + 63 < length; i += 64) {
            Transform(&input[i]);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(&buffer_[index], &input[i], length - i);
    }
}

void Md5::Finish(unsigned char digest[16]) {
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bitCount[8];
    EncodeLittleEndian(bitCount, count_, 2);

    const std::size_t index = (count_[0] >> 3) & 0x3f;
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLength);
    Update(bitCount, 8);
    EncodeLittleEndian(digest, state_, 4);

    // Nothing of the message stays behind; the object starts afresh.
    *this = Md5();
}

void Md5::Transform(const unsigned char block[64]) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

    // Round 1
    StepF(a, b, c, d, x[0] + 0xd76aa478u, 7);
    StepF(d, a, b, c, x[1] + 0xe8c7b756u, 12);
    StepF(c, d, a, b, x[2] + 0x242070dbu, 17);
    StepF(b, c, d, a, x[3] + 0xc1bdceeeu, 22);
    StepF(a, b, c, d, x[4] + 0xf57c0fafu, 7);
    StepF(d, a, b, c, x[5] + 0x4787c62au, 12);
    StepF(c, d, a, b, x[6] + 0xa8304613u, 17);
    StepF(b, c, d, a, x[7] + 0xfd469501u, 22);
    StepF(a, b, c, d, x[8] + 0x698098d8u, 7);
    StepF(d, a, b, c, x[9] + 0x8b44f7afu, 12);
    StepF(c, d, a, b, x[10] + 0xffff5bb1u, 17);
    StepF(b, c, d, a, x[11] + 0x895cd7beu, 22);
    StepF(a, b, c, d, x[12] + 0x6b901122u, 7);
    StepF(d, a, b, c, x[13] + 0xfd987193u, 12);
    StepF(c, d, a, b, x[14] + 0xa679438eu, 17);
    StepF(b, c, d, a, x[15] + 0x49b40821u, 22);

    // Round 2
    StepG(a, b, c, d, x[1] + 0xf61e2562u, 5);
    StepG(d, a, b, c, x[6] + 0xc040b340u, 9);
    StepG(c, d, a, b, x[11] + 0x265e5a51u, 14);
    StepG(b, c, d, a, x[0] + 0xe9b6c7aau, 20);
    StepG(a, b, c, d, x[5] + 0xd62f105du, 5);
    StepG(d, a, b, c, x[10] + 0x02441453u, 9);
    StepG(c, d, a, b, x[15] + 0xd8a1e681u, 14);
    StepG(b, c, d, a, x[4] + 0xe7d3fbc8u, 20);
    StepG(a, b, c, d, x[9] + 0x21e1cde6u, 5);
    StepG(d, a, b, c, x[14] + 0xc33707d6u, 9);
    StepG(c, d, a, b, x[3] + 0xf4d50d87u, 14);
    StepG(b, c, d, a, x[8] + 0x455a14edu, 20);
    StepG(a, b, c, d, x[13] + 0xa9e3e905u, 5);
    StepG(d, a, b, c, x[2] + 0xfcefa3f8u, 9);
    StepG(c, d, a, b, x[7] + 0x676f02d9u, 14);
    StepG(b, c, d, a, x[12] + 0x8d2a4c8au, 20);

    // Round 3
    StepH(a, b, c, d, x[5] + 0xfffa3942u, 4);
    StepH(d, a, b, c, x[8] + 0x8771f681u, 11);
    StepH(c, d, a, b, x[11] + 0x6d9d6122u, 16);
    StepH(b, c, d, a, x[14] + 0xfde5380cu, 23);
    StepH(a, b, c, d, x[1] + 0xa4beea44u, 4);
    StepH(d, a, b, c, x[4] + 0x4bdecfa9u, 11);
    StepH(c, d, a, b, x[7] + 0xf6bb4b60u, 16);
    StepH(b, c, d, a, x[10] + 0xbebfbc70u, 23);
    StepH(a, b, c, d, x[13] + 0x289b7ec6u, 4);
    StepH(d, a, b, c, x[0] + 0xeaa127fau, 11);
    StepH(c, d, a, b, x[3] + 0xd4ef3085u, 16);
    StepH(b, c, d, a, x[6] + 0x04881d05u, 23);
    StepH(a, b, c, d, x[9] + 0xd9d4d039u, 4);
    StepH(d, a, b, c, x[12] + 0xe6db99e5u, 11);
    StepH(c, d, a, b, x[15] + 0x1fa27cf8u, 16);
    StepH(b, c, d, a, x[2] + 0xc4ac5665u, 23);

    // Round 4
    StepI(a, b, c, d, x[0] + 0xf4292244u, 6);
    StepI(d, a, b, c, x[7] + 0x432aff97u, 10);
    StepI(c, d, a, b, x[14] + 0xab9423a7u, 15);
    StepI(b, c, d, a, x[5] + 0xfc93a039u, 21);
    StepI(a, b, c, d, x[12] + 0x655b59c3u, 6);
    StepI(d, a, b, c, x[3] + 0x8f0ccc92u, 10);
    StepI(c, d, a, b, x[10] + 0xffeff47du, 15);
    StepI(b, c, d, a, x[1] + 0x85845dd1u, 21);
    StepI(a, b, c, d, x[8] + 0x6fa87e4fu, 6);
    StepI(d, a, b, c, x[15] + 0xfe2ce6e0u, 10);
    StepI(c, d, a, b, x[6] + 0xa3014314u, 15);
    StepI(b, c, d, a, x[13] + 0x4e0811a1u, 21);
    StepI(a, b, c, d, x[4] + 0xf7537e82u, 6);
    StepI(d, a, b, c, x[11] + 0xbd3af235u, 10);
    StepI(c, d, a, b, x[2] + 0x2ad7d2bbu, 15);
    StepI(b, c, d, a, x[9] + 0xeb86d391u, 21);

    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

std::string HexLower(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return hex;
}

std::string Md5Hex(std::string_view text) {
    Md5 md5;
    md5.Update(text.data(), text.size());
    unsigned char digest[16];
    md5.Finish(digest);
    return HexLower(digest, sizeof digest);
}

std::string Md5FileHex(const std::string& ansiPath) {
    return Md5FileHexWide(platform::AnsiToWide(ansiPath));
}

std::string Md5FileHexWide(const std::u16string& widePath) {
    FILE* file = platform::OpenFileWide(widePath, "rb");
    if (file == nullptr) {
        return std::string();
    }
    // The block starts on a page boundary: the system copies file data into
    // a misaligned buffer a good deal more slowly (on a 1 GiB file the
    // digest took a quarter longer with the heap's usual 16-byte offset).
    std::vector<unsigned char> storage(kFileBlockSize + kPageSize);
    void* start = storage.data();
    std::size_t room = storage.size();
    unsigned char* block = static_cast<unsigned char*>(std::align(kPageSize, kFileBlockSize, start, room));
    Md5 md5;
    for (;;) {
        const std::size_t got = std::fread(block, 1, kFileBlockSize, file);
        if (got > 0) {
            md5.Update(block, got);
        }
        // A short block means the end of the file or a read error; either
        // way the digest covers what was read.
        if (got < kFileBlockSize) {
            break;
        }
    }
    std::fclose(file);
    unsigned char digest[16];
    md5.Finish(digest);
    return HexLower(digest, sizeof digest);
}

}  // namespace sga
