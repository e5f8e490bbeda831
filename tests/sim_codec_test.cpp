// The simulator's decoders, generated PDF and seed file reader.
#include <gtest/gtest.h>

#include <string>

#include "sim_platform.h"
#include "sim_util.h"

namespace {

TEST(SimCodec, FormDecodingReadsBackWhatTheLibraryEscaped) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%2Bb%3D", "a+b="},  // the library's escapes of "+" and "="
      {"100%25%26more", "100%&more"},
      {"two+words", "two words"},
      {"%E5%BC%A0", "\xE5\xBC\xA0"},
      {"\xE5\xBC\xA0", "\xE5\xBC\xA0"},  // raw bytes stay as they are
      {"50%", "50%"},                   // a lone "%" is kept
      {"%zz", "%zz"},
  };
  for (const auto& c : cases) EXPECT_EQ(sgasim::FormDecode(c.in), c.out) << c.in;

  const auto fields = sgasim::ParseForm("a=1&b=x%3Dy&&c&d=");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1].first, "b");
  EXPECT_EQ(fields[1].second, "x=y");
  EXPECT_EQ(fields[2].first, "c");
  EXPECT_EQ(fields[2].second, "");
  EXPECT_EQ(fields[3].first, "d");
}

TEST(SimCodec, Base64DecodingIsStrict) {
  const struct {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"TWFu", true, "Man"},    {"TWE=", true, "Ma"},  {"TQ==", true, "M"},
      {"TW\nFu", true, "Man"},  {"TQ", true, "M"},     {"T", false, ""},
      {"TQ=A", false, ""},      {"T===", false, ""},   {"TW*u", false, ""},
      {"TWFu=", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(sgasim::Base64Decode(c.in, &out), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
  const std::string bytes("\x00\xFF\x10 binary", 9);
  std::string back;
  ASSERT_TRUE(sgasim::Base64Decode(sgasim::Base64Encode(bytes), &back));
  EXPECT_EQ(back, bytes);
}

TEST(SimCodec, GeneratedPdfHasACorrectCrossReferenceTable) {
  const std::string pdf = sgasim::MakePdf({"line (one)", "\xE5\xBC\xA0 back\\slash"});
  ASSERT_EQ(pdf.compare(0, 9, "%PDF-1.4\n"), 0);
  ASSERT_EQ(pdf.compare(pdf.size() - 6, 6, "%%EOF\n"), 0);
  const std::size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  // Each in-use entry is exactly 20 bytes and points at "N 0 obj".
  for (int object = 1; object <= 5; ++object) {
    const std::string entry = pdf.substr(xref + 5 + 4 + 20 * object, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << object;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 6,
                          std::to_string(object) + " 0 obj"),
              0)
        << object;
  }
  EXPECT_NE(pdf.find("(line \\(one\\)) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(?\?? back\\\\slash) Tj"), std::string::npos);
  // The stream's /Length is that of its content.
  const std::size_t length = pdf.find("/Length ");
  const std::size_t stream = pdf.find("stream\n", length) + 7;
  const std::size_t end = pdf.find("endstream", stream);
  EXPECT_EQ(std::stoul(pdf.substr(length + 8)), end - stream);
}

TEST(SimCodec, BadSeedsAreRefusedWithTheReason) {
  const struct {
    const char* seed;
    const char* reason;
  } cases[] = {
      {"[]", "not a JSON object"},
      {R"({"accounts":{}})", "\"accounts\" must be an array"},
      {R"({"accounts":[{"password":"x"}]})", "has no \"name\""},
      {R"({"accounts":[{"name":"a"},{"name":"a"}]})", "used twice"},
      {R"({"accounts":[{"name":"a","mobile":138}]})", "\"mobile\" must be a text"},
      {R"({"organisations":[{"code":"O","members":["ghost"]}]})", "names no account"},
      {R"({"projects":[{"secret":"s"}]})", "has no \"id\""},
  };
  for (const auto& c : cases) {
    sgasim::Seed seed;
    std::string error;
    EXPECT_FALSE(sgasim::ParseSeed(c.seed, &seed, &error)) << c.seed;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.seed << ": " << error;
  }
  sgasim::Seed seed;
  std::string error;
  EXPECT_FALSE(sgasim::LoadSeed("/nonexistent/seed.json", &seed, &error));
  EXPECT_NE(error.find("/nonexistent/seed.json"), std::string::npos);
}

}  // namespace
