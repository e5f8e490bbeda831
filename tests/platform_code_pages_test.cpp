// Code-page conversions of the platform layer: the ANSI page (CP936 unless
// SGA_ANSI_CODEPAGE names another) and UTF-8, both against UTF-16.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace sga::platform;

// Pins down the exact output of the ANSI, UTF-8 and UTF-16 conversions, including what stands in
// for input that cannot be converted: a question mark in narrow text, U+FFFD in wide text. The
// page comes from SGA_ANSI_CODEPAGE, which outlives a test within the process. Tests that depend
// on the page therefore set or unset it before their first conversion. The last tests cover
// running time and simultaneous use.
const std::string kHetongAnsi = "\xBA\xCF\xCD\xAC";  // 合同 in CP936
const std::u16string kHetongWide = u"\u5408\u540C";

// The unit is appended by hand because a string literal may not name a lone surrogate. The "b"
// after it ensures that a high surrogate is followed by something other than its partner.
std::u16string WithLoneSurrogate(char16_t unit) {
    std::u16string s = u"a";
    s.push_back(unit);
    s += u"b";
    return s;
}

TEST(PlatformCodePages, DefaultPageIsCp936AndRoundTripsChinese) {
    unsetenv("SGA_ANSI_CODEPAGE");
    EXPECT_EQ(AnsiCodePageName(), "CP936");
    EXPECT_EQ(WideToAnsi(kHetongWide), kHetongAnsi);
    EXPECT_EQ(AnsiToWide(kHetongAnsi), kHetongWide);
    EXPECT_EQ(WideToAnsi(u"plain ascii"), "plain ascii");
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(AnsiToWide(""), u"");
}

TEST(PlatformCodePages, CharactersThePageLacksBecomeQuestionMarks) {
    unsetenv("SGA_ANSI_CODEPAGE");
    // U+0E01 (Thai) is not in CP936; an emoji is a surrogate pair and counts as one character.
    EXPECT_EQ(WideToAnsi(u"x\u0E01y\U0001F600z\u5408"), "x?y?z\xBA\xCF");
}

TEST(PlatformCodePages, UnpairedSurrogatesBecomeQuestionMarksInNarrowText) {
    unsetenv("SGA_ANSI_CODEPAGE");
    // These are the first and last units of the high range and of the low range.
    for (char16_t unit : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDFFF)}) {
        const std::u16string text = WithLoneSurrogate(unit);
        EXPECT_EQ(WideToAnsi(text), "a?b") << std::hex << unit;
        EXPECT_EQ(WideToUtf8(text), "a?b") << std::hex << unit;
    }
    // A high surrogate as the last unit has no following unit to inspect, which is a separate edge
    // case from the loop above.
    std::u16string trailingHigh = u"z";
    trailingHigh.push_back(0xD83D);
    EXPECT_EQ(WideToAnsi(trailingHigh), "z?");
    EXPECT_EQ(WideToUtf8(trailingHigh), "z?");
}

TEST(PlatformCodePages, InvalidAnsiBytesBecomeReplacementCharacters) {
    unsetenv("SGA_ANSI_CODEPAGE");
    // 0xFF is no CP936 byte; 0xBA alone at the end is half a character.
    EXPECT_EQ(AnsiToWide("a\xFF" "b\xBA"), u"a\uFFFDb\uFFFD");
}

TEST(PlatformCodePages, EnvironmentSelectsAnotherPage) {
    setenv("SGA_ANSI_CODEPAGE", "CP1252", 1);
    EXPECT_EQ(AnsiCodePageName(), "CP1252");
    EXPECT_EQ(WideToAnsi(u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
    EXPECT_EQ(AnsiToWide("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
    // One mark stands for each character, so two characters the page lacks give two marks.
    EXPECT_EQ(WideToAnsi(kHetongWide), "??");
}

TEST(PlatformCodePages, UnknownPageStillConvertsAscii) {
    setenv("SGA_ANSI_CODEPAGE", "NO-SUCH-PAGE", 1);
    EXPECT_EQ(WideToAnsi(u"ok\u5408"), "ok?");
    EXPECT_EQ(AnsiToWide("ok\xBA"), u"ok\uFFFD");
}

TEST(PlatformCodePages, Utf8NeverGoesThroughTheAnsiPage) {
    // CP1252 has none of the characters below, so a detour through the ANSI page would turn them
    // into question marks.
    setenv("SGA_ANSI_CODEPAGE", "CP1252", 1);
    EXPECT_EQ(WideToUtf8(kHetongWide + u"\U0001F600"), "\xE5\x90\x88\xE5\x90\x8C\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xE5\x90\x88\xE5\x90\x8C\xF0\x9F\x98\x80"), kHetongWide + u"\U0001F600");
}

struct BadUtf8Case {
    const char* name;
    std::string input;
    std::u16string expected;
};

TEST(PlatformCodePages, InvalidUtf8BecomesReplacementCharacters) {
    // A sequence that starts well but breaks off gives one mark for all its bytes: E5 90 before
    // "z" becomes a single U+FFFD. Bytes that can never form a valid sequence give one mark
    // apiece, so C0 AF gives two and F4 90 80 80 gives four.
    const BadUtf8Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated three-byte", "a\xE5\x90z", u"a\uFFFDz"},
        {"truncated at end", "a\xE5\x90", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFFx", u"\uFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.input), c.expected) << c.name;
    }
}

TEST(PlatformCodePages, EmbeddedNulIsKept) {
    unsetenv("SGA_ANSI_CODEPAGE");
    // The explicit length is needed because construction from a bare literal would stop at the
    // NUL.
    const std::u16string wide(u"a\0b", 3);
    EXPECT_EQ(WideToAnsi(wide), std::string("a\0b", 3));
    EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), wide);
}

// Half a million characters, mostly ones the page lacks, must convert in
// linear time; a quadratic conversion would take minutes.
TEST(PlatformCodePages, LongInputsConvertQuickly) {
    unsetenv("SGA_ANSI_CODEPAGE");
    std::u16string wide;
    // Each round adds three UTF-16 units but two characters, so 250000 rounds must yield 500000
    // question marks.
    for (int i = 0; i < 250000; ++i) wide += u"\U0001F600\u0E01";
    const auto start = std::chrono::steady_clock::now();
    const std::string ansi = WideToAnsi(wide);
    const std::u16string chinese(500000, u'\u5408');
    const std::string chineseAnsi = WideToAnsi(chinese);
    const std::u16string back = AnsiToWide(chineseAnsi);
    // One leading byte puts double-byte characters across every block edge.
    const std::u16string shifted = AnsiToWide("a" + chineseAnsi);
    const std::u16string invalid = AnsiToWide(std::string(500000, '\xFF'));
    const std::u16string viaUtf8 = Utf8ToWide(WideToUtf8(chinese));
    // The clock is read before the comparisons so that the limit covers the conversions alone.
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(ansi, std::string(500000, '?'));
    EXPECT_EQ(chineseAnsi.size(), 1000000u);
    EXPECT_EQ(back, chinese);
    EXPECT_EQ(shifted, u"a" + chinese);
    EXPECT_EQ(invalid, std::u16string(500000, u'\uFFFD'));
    EXPECT_EQ(viaUtf8, chinese);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 10);
}

TEST(PlatformCodePages, ThreadsConvertAtTheSameTimeWithoutInterference) {
    // The environment is settled before any thread starts, since changing it while others read it
    // is a data race.
    unsetenv("SGA_ANSI_CODEPAGE");
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector is read after the joins, so no lock is
    // needed.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mismatches] {
            // The text length differs by thread, so output mixed up between threads would show as
            // a mismatch.
            const std::u16string wide = kHetongWide + u"\u0E01" + std::u16string(t + 1, u'x');
            const std::string ansi = kHetongAnsi + "?" + std::string(t + 1, 'x');
            for (int i = 0; i < 2000; ++i) {
                if (WideToAnsi(wide) != ansi || AnsiToWide(kHetongAnsi) != kHetongWide) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
