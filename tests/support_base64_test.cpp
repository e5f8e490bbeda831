// Base64 decoding, including where it stops.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "support/base64.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string input;
    std::string expected;
};

class Base64DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeCases, Decodes) {
    EXPECT_EQ(sga::Base64Decode(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Base64DecodeCases,
    ::testing::Values(DecodeCase{"full_group", "TWFu", "Man"},
                      DecodeCase{"padded", "TWE=", "Ma"},
                      DecodeCase{"two_left", "TQ", "M"},
                      DecodeCase{"one_left", "T", ""},
                      DecodeCase{"empty", "", ""},
                      DecodeCase{"hello_world", "aGVsbG8gd29ybGQ=", "hello world"},
                      DecodeCase{"high_bits", "/+/+", "\xff\xef\xfe"},
                      DecodeCase{"stops_at_line_break", "TWFu\nTWE=", "Man"},
                      DecodeCase{"stops_at_crlf", "TWFu\r\nTWFu", "Man"},
                      DecodeCase{"stops_at_blank", "TWFu TWFu", "Man"},
                      DecodeCase{"stops_at_first_equals", "TW=Fu", "M"},
                      DecodeCase{"stops_at_dash", "TWFu-_", "Man"},
                      DecodeCase{"stops_at_high_byte", "TWFu\xC0TWFu", "Man"},
                      DecodeCase{"not_base64", "***", ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Base64Decode, UndoesOpenSslEncodingForEveryTailLength) {
    std::mt19937 generator(11);
    for (std::size_t length = 0; length < 70; ++length) {
        std::string bytes(length, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(generator() & 0xff);
        }
        std::vector<unsigned char> encoded(4 * ((length + 2) / 3) + 1);
        EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(length));
        EXPECT_EQ(sga::Base64Decode(reinterpret_cast<const char*>(encoded.data())), bytes) << length;
    }
}

}  // namespace
