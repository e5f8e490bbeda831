// printf-style formatting into a string that grows by the buffer rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format.h"

namespace {

struct GrowthCase {
    std::size_t length;
    std::vector<std::size_t> sizes;
};

class FormatAllocGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(FormatAllocGrowth, TriesTheBufferSizesOfTheRule) {
    const GrowthCase& c = GetParam();
    const std::string text(c.length, 'z');
    std::vector<std::size_t> sizes;
    EXPECT_EQ(sga::FormatAllocSizes(&sizes, "%s", text.c_str()), text);
    EXPECT_EQ(sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FormatAllocGrowth,
    ::testing::Values(GrowthCase{0, {256}}, GrowthCase{255, {256}}, GrowthCase{256, {256, 512}},
                      GrowthCase{511, {256, 512}}, GrowthCase{512, {256, 512, 1024}},
                      GrowthCase{4095, {256, 512, 1024, 2048, 4096}},
                      GrowthCase{4096, {256, 512, 1024, 2048, 4096, 5120}},
                      GrowthCase{5000, {256, 512, 1024, 2048, 4096, 5120}},
                      GrowthCase{5120, {256, 512, 1024, 2048, 4096, 5120, 6144}}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return "chars_" + std::to_string(info.param.length); });

TEST(FormatAlloc, FormatsArgumentsLikePrintf) {
    EXPECT_EQ(sga::FormatAlloc("%s=%d;%05.1f;%x", "n", -42, 3.14159, 255u), "n=-42;003.1;ff");
    EXPECT_EQ(sga::FormatAlloc("plain"), "plain");
    EXPECT_EQ(sga::FormatAlloc("%s", ""), "");
}

TEST(FormatAlloc, LongOutputWithSeveralArgumentsIsWhole) {
    // The arguments are read again for the grown buffer.
    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    EXPECT_EQ(sga::FormatAlloc("[%s|%d|%s]", a.c_str(), 7, b.c_str()), "[" + a + "|7|" + b + "]");
}

TEST(FormatAlloc, FormatterErrorGivesEmptyText) {
    // In the "C" locale a non-ASCII wide character cannot be converted, and
    // the formatter reports an error rather than a length.
    std::vector<std::size_t> sizes;
    EXPECT_EQ(sga::FormatAllocSizes(&sizes, "x%lsy", L"\u5408"), "");
    EXPECT_EQ(sizes, std::vector<std::size_t>{256});
}

}  // namespace
