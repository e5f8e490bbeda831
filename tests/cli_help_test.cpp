// What sga tells a person: help where a person reads it, --help and sga(1)
// in agreement, the shell's exit status, and the table of error codes that
// sga and docs/reference.md share.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_script.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/tool_paths.h"

namespace {

using namespace std::chrono_literals;
using sgatest::RunSga;
using sgatest::SplitRun;
using sgatest::TestEnvironment;

// Blanks and line breaks as one blank; roff's "\-" as "-".
std::string Flattened(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    const bool blank = text[i] == ' ' || text[i] == '\n' || text[i] == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : text[i];
  }
  return out;
}

// The names in the parentheses after mark: "carry secrets (a, b, c)".
std::set<std::string> NamesAfter(const std::string& text, const std::string& mark) {
  const std::string flat = Flattened(text);
  const std::size_t at = flat.find(mark + " (");
  if (at == std::string::npos) return {};
  const std::size_t open = at + mark.size() + 2;
  std::istringstream list(flat.substr(open, flat.find(')', open) - open));
  std::set<std::string> names;
  for (std::string name; std::getline(list, name, ',');) names.insert(name.substr(name.find_first_not_of(' ')));
  return names;
}

TEST(CliHelp, GoesToStandardOutputExceptWithJson) {
  struct Case {
    std::vector<std::string> args;
    bool toStandardOutput;
    std::string expected;
  };
  TestEnvironment env;
  REQUIRE_SGA();
  const std::vector<Case> cases = {
      {{"help"}, true, "  quit\n    end the shell"},
      {{"--help"}, true, "  quit\n    end the shell"},
      {{"help", "login"}, true, "login USER PASSWORD TYPE:int"},
      {{"help", "codes"}, true, "\n  22  "},
      // Standard output holds results only: help is no result.
      {{"--json", "help"}, false, "  quit\n    end the shell"},
      {{"--json", "help", "login"}, false, "login USER PASSWORD TYPE:int"},
      {{"--json", "help", "codes"}, false, "\n  22  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.args[0] == "--json" ? " with --json" : ""));
    const SplitRun run = RunSga(env, c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE((c.toStandardOutput ? run.out : run.err).find(c.expected), std::string::npos);
    EXPECT_EQ(c.toStandardOutput ? run.err : run.out, "");
  }
}

TEST(CliHelp, HelpAndManualNameTheSameCommandsKeptOutOfHistory) {
  TestEnvironment env;
  REQUIRE_SGA();
  const std::set<std::string> help = NamesAfter(RunSga(env, {"--help"}).out, "carry secrets");
  const std::set<std::string> manual =
      NamesAfter(TestEnvironment::ReadFile(sgatest::SourceDir() + "/docs/man/sga.1"), "carry secrets");
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help, manual);
  for (const std::string& name : help) {
    SCOPED_TRACE(name);
    EXPECT_NE(RunSga(env, {"help", name}).out.find("kept out of the history file"), std::string::npos);
  }
}

// As a shell does, and whatever failed before it.
TEST(CliHelp, ShellEndsWithTheStatusOfItsLastCommand) {
  struct Case {
    std::string input;
    int status;
  };
  TestEnvironment env;
  REQUIRE_SGA();
  const std::vector<Case> cases = {
      {"is-login\nlgin\n", 1},
      {"lgin\nis-login\n", 0},
      {"lgin\n-lgin\n", 0},  // a line allowed to fail
      {"lgin\nquit\nlgin\n", 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const sgatest::ProgramRun run = sgatest::RunProgram(
        {"/bin/sh", "-c", "printf '%s' \"$1\" | \"$0\" shell", sgatest::SgaPath(), c.input}, 30s);
    EXPECT_EQ(run.status, c.status) << run.output;
  }
}

// Every row of the reference's table of error codes gives the meaning and
// what to do that sga prints with a failure of that code, and every code
// sga explains has its row.
TEST(CliHelp, ReferenceTableOfCodesIsTheOneSgaExplainsFrom) {
  TestEnvironment env;
  REQUIRE_SGA();
  struct Entry {
    std::string meaning;
    std::string action;
  };
  std::map<std::string, Entry> explained;
  {
    std::istringstream lines(RunSga(env, {"help", "codes"}).out);
    const std::regex entry("^  (\\S+)  (.+)$");
    const std::regex action("^       what to do: (.+)$");
    std::string last;
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_match(line, match, action) && !last.empty()) {
        explained[last].action = match[1];
      } else if (std::regex_match(line, match, entry)) {
        last = match[1];
        explained[last].meaning = match[2];
      }
    }
  }
  ASSERT_TRUE(explained.count("22") && explained.count("other"));

  const std::string reference = TestEnvironment::ReadFile(sgatest::SourceDir() + "/docs/reference.md");
  const std::size_t section = reference.find("\n## Error codes a callback can receive\n");
  ASSERT_NE(section, std::string::npos);
  std::istringstream lines(reference.substr(section + 1, reference.find("\n## ", section + 1) - section));
  std::set<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream split(line.substr(2, line.size() - 4));
    // " | " separates cells; the texts hold no "|".
    for (std::string cell; std::getline(split, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      std::string plain;
      for (const char c : cell) {
        if (c != '`') plain += c;  // code names are marked in the reference only
      }
      cells.push_back(plain);
    }
    if (cells.size() != 4 || cells[0] == "code" || cells[0] == "---" || cells[0] == "0") continue;
    std::istringstream codes(cells[0] == "any other n" ? std::string("other") : cells[0]);
    for (std::string code; std::getline(codes, code, ',');) {
      code.erase(0, code.find_first_not_of(' '));
      SCOPED_TRACE("code " + code);
      rows.insert(code);
      ASSERT_TRUE(explained.count(code)) << "sga explains no code " << code;
      EXPECT_EQ(cells[2], explained[code].meaning);
      EXPECT_EQ(cells[3], explained[code].action);
    }
  }
  for (const auto& [code, entry] : explained) {
    EXPECT_TRUE(rows.count(code)) << "the reference has no row for code " << code << ": | " << code
                                  << " | MESSAGE | " << entry.meaning << " | " << entry.action << " |";
  }
}

}  // namespace
