// MD5 of texts and files, checked against the RFC 1321 values and OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "support/digest.h"

namespace {

std::string OpenSslMd5Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_md5(), nullptr), 1);
    return sga::HexLower(md, length);
}

std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

TEST(Md5Hex, Rfc1321TestSuite) {
    struct Vector {
        const char* text;
        const char* digest;
    };
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(sga::Md5Hex(v.text), v.digest) << "\"" << v.text << "\"";
    }
}

TEST(Md5Hex, BinaryBytesAndEmbeddedNul) {
    const std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(sga::Md5Hex(bytes), OpenSslMd5Hex(bytes));
}

TEST(Md5, PiecewiseUpdatesAgreeAcrossBlockBoundaries) {
    // Lengths around the 56-byte padding point and the 64-byte block, fed in
    // uneven pieces.
    const std::string data = RandomBytes(300, 7);
    for (std::size_t length = 0; length <= data.size(); ++length) {
        for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
            sga::Md5 md5;
            for (std::size_t at = 0; at < length; at += piece) {
                md5.Update(data.data() + at, std::min(piece, length - at));
            }
            unsigned char digest[16];
            md5.Finish(digest);
            ASSERT_EQ(sga::HexLower(digest, 16), OpenSslMd5Hex(data.substr(0, length)))
                << "length " << length << ", pieces of " << piece;
        }
    }
}

TEST(Md5, FinishStartsAfresh) {
    sga::Md5 md5;
    md5.Update("something else", 14);
    unsigned char digest[16];
    md5.Finish(digest);
    md5.Update("abc", 3);
    md5.Finish(digest);
    EXPECT_EQ(sga::HexLower(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(HexLower, TwoLowercaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
    EXPECT_EQ(sga::HexLower(bytes, sizeof bytes), "000fa0ff5c");
    EXPECT_EQ(sga::HexLower(bytes, 0), "");
}

class Md5File : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sga-digest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }
        return path;
    }
    std::string dir_;
};

TEST_F(Md5File, EmptyFileAndMissingFile) {
    EXPECT_EQ(sga::Md5FileHex(Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(sga::Md5FileHex(dir_ + "/missing"), "");
}

TEST_F(Md5File, FilesOfSeveralBlocksMatchOpenSsl) {
    // Small files, and just under, exactly at and beyond the 1 MiB reading
    // block and two of them.
    for (std::size_t size : {63u, 100001u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (2u << 20) + 65}) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        EXPECT_EQ(sga::Md5FileHex(Write("f" + std::to_string(size), bytes)), OpenSslMd5Hex(bytes)) << size;
    }
}

TEST_F(Md5File, AnsiPathWithChineseName) {
    // 合同.pdf on disk (UTF-8 name); the path reaches the digest as CP936 text.
    Write("\xE5\x90\x88\xE5\x90\x8C.pdf", "contract");
    EXPECT_EQ(sga::Md5FileHex(dir_ + "/\xBA\xCF\xCD\xAC.pdf"), sga::Md5Hex("contract"));
}

}  // namespace
