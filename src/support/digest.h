// MD5 (RFC 1321) and hexadecimal digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sga {

class Md5 {
public:
    Md5();
    void Update(const void* data, std::size_t length);
    // Writes the 16-byte digest and clears the state.
    void Finish(unsigned char digest[16]);

private:
    void Transform(const unsigned char block[64]);
    std::uint32_t state_[4];
    std::uint32_t count_[2];  // bit count, low word first
    unsigned char buffer_[64];
};

// 2 x count lowercase hexadecimal digits.
std::string HexLower(const unsigned char* bytes, std::size_t count);
// MD5 of the bytes of text, as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view text);
// MD5 of a file's content read in 1 MiB blocks (constant memory); empty when
// the file cannot be opened. The path is ANSI text.
std::string Md5FileHex(const std::string& ansiPath);
// The same for a file named by its full UTF-16 name (a name the ANSI code
// page cannot hold included).
std::string Md5FileHexWide(const std::u16string& widePath);

}  // namespace sga
