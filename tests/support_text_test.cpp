// Conversions between UTF-16, the ANSI code page (CP936 by default) and UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/text.h"

namespace {

// 合 and 同 in code page 936.
const std::string kHetongAnsi = "\xBA\xCF\xCD\xAC";
const std::string kHetongUtf8 = "\xE5\x90\x88\xE5\x90\x8C";
const std::u16string kHetongWide = u"\u5408\u540C";

TEST(ToAnsi, NullAndEmptyGiveEmptyText) {
    EXPECT_STREQ(sga::ToAnsi(nullptr), "");
    EXPECT_STREQ(sga::ToAnsi(u""), "");
}

TEST(ToAnsi, ConvertsChineseToCodePage936) {
    EXPECT_EQ(std::string(sga::ToAnsi(kHetongWide.c_str())), kHetongAnsi);
    EXPECT_EQ(std::string(sga::ToAnsi(u"abc 123")), "abc 123");
}

// The ANSI form must fit with its terminator in fewer than 262,144 bytes.
struct LimitCase {
    const char* name;
    std::size_t asciiCount;  // ASCII characters before the tail
    bool chineseTail;        // ends with one 2-byte character
    bool converted;
};

class ToAnsiLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ToAnsiLimit, EmptyWhenTheAnsiFormNeedsTheWholeBuffer) {
    const LimitCase& c = GetParam();
    std::u16string wide(c.asciiCount, u'a');
    std::string expected(c.asciiCount, 'a');
    if (c.chineseTail) {
        wide += u'\u5408';
        expected += "\xBA\xCF";
    }
    const char* result = sga::ToAnsi(wide.c_str());
    if (c.converted) {
        ASSERT_EQ(std::strlen(result), expected.size());
        EXPECT_EQ(std::string(result), expected);
    } else {
        EXPECT_STREQ(result, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boundary, ToAnsiLimit,
    ::testing::Values(LimitCase{"ascii_262142", 262142, false, true},
                      LimitCase{"ascii_262143", 262143, false, false},
                      LimitCase{"ascii_500000", 500000, false, false},
                      // 262,140 + 2 bytes = 262,142: fits.
                      LimitCase{"chinese_tail_fits", 262140, true, true},
                      // 262,141 + 2 bytes = 262,143: the double-byte character
                      // crosses the limit although the text has fewer characters.
                      LimitCase{"chinese_tail_crosses", 262141, true, false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(ToAnsi, AnOversizedTextClearsTheEarlierResult) {
    const char* first = sga::ToAnsi(u"earlier");
    ASSERT_STREQ(first, "earlier");
    const std::u16string big(262143, u'x');
    const char* second = sga::ToAnsi(big.c_str());
    // The result lives in the same buffer, so the earlier text is gone too.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "");
}

TEST(ToAnsi, CharacterMissingFromTheCodePageBecomesQuestionMark) {
    // Thai KO KAI has no code-page-936 form.
    EXPECT_STREQ(sga::ToAnsi(u"a\u0E01b"), "a?b");
}

TEST(ToAnsiCopy, HasNoLengthLimitAndNulloptForNull) {
    EXPECT_FALSE(sga::ToAnsiCopy(nullptr).has_value());
    EXPECT_EQ(sga::ToAnsiCopy(u"").value(), "");
    const std::u16string big(300000, u'q');
    const auto copy = sga::ToAnsiCopy(big.c_str());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), 300000u);
    EXPECT_EQ(sga::AnsiCopyOrEmpty(nullptr), "");
    EXPECT_EQ(sga::AnsiCopyOrEmpty(kHetongWide.c_str()), kHetongAnsi);
}

TEST(Conversions, NullInputGivesNullopt) {
    EXPECT_FALSE(sga::ToUtf8Copy(nullptr).has_value());
    EXPECT_FALSE(sga::AnsiToWide(nullptr).has_value());
    EXPECT_FALSE(sga::Utf8ToWide(nullptr).has_value());
    EXPECT_EQ(sga::AnsiFrom(nullptr), "");
    EXPECT_EQ(sga::AnsiFromLiteral(nullptr), "");
}

TEST(Conversions, ChineseTextThroughEveryPair) {
    EXPECT_EQ(sga::ToUtf8Copy(kHetongWide.c_str()).value(), kHetongUtf8);
    EXPECT_EQ(sga::AnsiToWide(kHetongAnsi.c_str()).value(), kHetongWide);
    EXPECT_EQ(sga::Utf8ToWide(kHetongUtf8.c_str()).value(), kHetongWide);
    EXPECT_EQ(sga::WideFromAnsi(kHetongAnsi), kHetongWide);
    EXPECT_EQ(sga::WideFromUtf8(kHetongUtf8), kHetongWide);
    EXPECT_EQ(sga::Utf8FromAnsi(kHetongAnsi), kHetongUtf8);
    EXPECT_EQ(sga::AnsiFromUtf8(kHetongUtf8), kHetongAnsi);
    EXPECT_EQ(sga::AnsiFrom(kHetongWide.c_str()), kHetongAnsi);
}

TEST(Conversions, LibraryMessageLiteralBecomesAnsi) {
    // "http返回错误\n" as the library keeps it in source.
    EXPECT_EQ(sga::AnsiFromLiteral("http\xE8\xBF\x94\xE5\x9B\x9E\xE9\x94\x99\xE8\xAF\xAF\n"),
              "http\xB7\xB5\xBB\xD8\xB4\xED\xCE\xF3\n");
}

TEST(Conversions, OwnedStringFormsStopAtTheFirstNul) {
    const std::string ansi("ab\0cd", 5);
    EXPECT_EQ(sga::WideFromAnsi(ansi), u"ab");
    EXPECT_EQ(sga::Utf8FromAnsi(ansi), "ab");
    EXPECT_EQ(sga::WideFromUtf8(std::string("x\0y", 3)), u"x");
}

TEST(Conversions, UnpairedSurrogateDoesNotBreakTheConversion) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    const auto utf8 = sga::ToUtf8Copy(lone);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(utf8->front(), 'a');
    EXPECT_EQ(utf8->back(), 'b');
    const std::string ansi = sga::ToAnsi(lone);
    ASSERT_FALSE(ansi.empty());
    EXPECT_EQ(ansi.front(), 'a');
    EXPECT_EQ(ansi.back(), 'b');
}

}  // namespace
