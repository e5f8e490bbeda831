// Where the programs and sources the tool tests run are: set by the build,
// which builds the programs before these tests.
#pragma once

#include <filesystem>
#include <string>

namespace sgatest {

inline std::string SgaPath() { return SGA_TEST_CLI_PATH; }
inline std::string SimPath() { return SGA_TEST_SIM_PATH; }
inline std::string BuildDir() { return SGA_TEST_BUILD_DIR; }
inline std::string SourceDir() { return SGA_TEST_SOURCE_DIR; }

}  // namespace sgatest

// The program under test must be there: a missing one fails the test.
#define REQUIRE_SGA() ASSERT_TRUE(std::filesystem::exists(sgatest::SgaPath())) << sgatest::SgaPath()
