// The list of exports (include/sga_exports.txt), which the build turns into
// the version script, sga.def and the package's symbols file, against what
// it stands for: the declarations of sga.h and the library's event table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "transport/events.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Listed {
    std::string name;
    int bytes;
    std::vector<std::string> events;
};

std::vector<Listed> ReadList() {
    std::vector<Listed> list;
    std::istringstream lines(ReadFile(SGA_TEST_EXPORTS));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Listed entry;
        std::string events;
        fields >> entry.name >> entry.bytes >> events;
        std::istringstream parts(events);
        for (std::string part; std::getline(parts, part, ',');) entry.events.push_back(part);
        list.push_back(entry);
    }
    return list;
}

struct Declared {
    std::string name;
    std::string parameters;
};

std::vector<Declared> ReadDeclarations() {
    const std::string header = ReadFile(SGA_TEST_HEADER);
    std::vector<Declared> declared;
    const std::regex declaration(R"(SGA_API\s+\w+\s+SGA_CALL\s+(SGA_\w+)\(([^)]*)\);)");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator(); ++it) {
        declared.push_back({(*it)[1], (*it)[2]});
    }
    return declared;
}

// Bytes the parameters take on the stack of 32-bit Windows: 8 for a double,
// 4 for an int, a pointer or a callback, nothing for (void).
int StackBytes(const std::string& parameters) {
    if (std::regex_match(parameters, std::regex(R"(\s*void\s*)"))) return 0;
    int bytes = 0;
    std::istringstream each(parameters);
    for (std::string parameter; std::getline(each, parameter, ',');) {
        bytes += std::regex_search(parameter, std::regex(R"(^\s*double\s)")) ? 8 : 4;
    }
    return bytes;
}

TEST(HeaderExports, ListNamesTheDeclarationsOfTheHeaderInOrderWithTheirStackBytes) {
    const std::vector<Listed> list = ReadList();
    const std::vector<Declared> declared = ReadDeclarations();
    ASSERT_EQ(list.size(), 48u) << SGA_TEST_EXPORTS;
    ASSERT_EQ(declared.size(), list.size()) << SGA_TEST_HEADER;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_EQ(list[i].name, declared[i].name);
        EXPECT_EQ(list[i].bytes, StackBytes(declared[i].parameters)) << declared[i].parameters;
    }
}

TEST(HeaderExports, ListedEventsAreTheLibrarysOwn) {
    std::map<int, std::string> claimed;
    for (const Listed& entry : ReadList()) {
        SCOPED_TRACE(entry.name);
        ASSERT_FALSE(entry.events.empty());
        if (entry.events == std::vector<std::string>{"-"}) continue;
        for (const std::string& event : entry.events) {
            if (event == "custom") continue;
            ASSERT_TRUE(std::regex_match(event, std::regex("[0-9]+"))) << event;
            const int number = std::stoi(event);
            const sga::EventInfo* info = sga::FindEvent(number);
            ASSERT_NE(info, nullptr) << "event " << number << " is not the library's";
            EXPECT_EQ(info->name, entry.name) << "the library sends event " << number << " for " << info->name;
            EXPECT_TRUE(claimed.emplace(number, entry.name).second) << "event " << number << " listed twice";
        }
    }
    for (int number = 1; sga::FindEvent(number) != nullptr; ++number) {
        EXPECT_EQ(claimed.count(number), 1u) << "no export lists event " << number;
    }
}

}  // namespace
