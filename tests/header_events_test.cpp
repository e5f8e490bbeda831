// The event names of sga.h against the library's own event table: each name
// stands for the number under which its export's outcome is delivered.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "sga.h"
#include "transport/events.h"

namespace {

struct NamedEvent {
    int number;
    const char* name;
};

#define NAMED(macro) NamedEvent{macro, #macro}
const NamedEvent kNamed[] = {
    NAMED(SGA_EVENT_INIT),
    NAMED(SGA_EVENT_LOGIN),
    NAMED(SGA_EVENT_LOGOUT),
    NAMED(SGA_EVENT_GET_OTHER_USER_INFO),
    NAMED(SGA_EVENT_GET_SELF_INFO),
    NAMED(SGA_EVENT_REPORT_SIGN_RESULT),
    NAMED(SGA_EVENT_GET_SEAL_LIST),
    NAMED(SGA_EVENT_SEND_FILE),
    NAMED(SGA_EVENT_CONV2PDF),
    NAMED(SGA_EVENT_SIGN_DOC_FOR_SEAL),
    NAMED(SGA_EVENT_SIGN_HASH),
    NAMED(SGA_EVENT_SEND_SIGN_OK_EMAIL),
    NAMED(SGA_EVENT_VALIDATE_CODE),
    NAMED(SGA_EVENT_ADD_RECEIVER),
    NAMED(SGA_EVENT_COMPRESS_SEAL),
    NAMED(SGA_EVENT_ADD_SEAL),
    NAMED(SGA_EVENT_DOWNLOAD_FILE),
    NAMED(SGA_EVENT_RANDOM),
    NAMED(SGA_EVENT_GET_DOWNLOAD_URL),
    NAMED(SGA_EVENT_GET_DOC_LIST_BY_TYPE),
    NAMED(SGA_EVENT_GET_RESERVERS_INFO),
    NAMED(SGA_EVENT_GET_ENCRYPT_CERT),
    NAMED(SGA_EVENT_UPLOAD_PRINT_CTRL_INFO),
    NAMED(SGA_EVENT_GET_PRINT_COUNT),
    NAMED(SGA_EVENT_UPDATE_PRINT_INFO),
    NAMED(SGA_EVENT_SEARCH_BY_NAME),
    NAMED(SGA_EVENT_MODIFY_SEAL),
    NAMED(SGA_EVENT_DELETE_SEAL),
    NAMED(SGA_EVENT_TEMPLATE_SEAL),
    NAMED(SGA_EVENT_UPLOAD_FILE),
    NAMED(SGA_EVENT_GET_SEAL_URL),
    NAMED(SGA_EVENT_THIRD_PARTY_LOGIN),
    NAMED(SGA_EVENT_GET_TOKEN_BY_CODE),
    NAMED(SGA_EVENT_SEND_MOBILE_RANDOM),
    NAMED(SGA_EVENT_GET_ENCRYPT_CERT_FINISH),
    NAMED(SGA_EVENT_GET_DEFAULT_ENCRYPT_CERT),
    NAMED(SGA_EVENT_MAKE_TEMP_SEAL),
    NAMED(SGA_EVENT_UPLOAD_PS_CONV_DEP_FILES),
    NAMED(SGA_EVENT_PRI_KEY_DECRYPT),
    NAMED(SGA_EVENT_UPLOAD_PRINT_CTRL_LOG),
    NAMED(SGA_EVENT_UPLOAD_PRINT_CTRL_INFO_BY_SN),
};
#undef NAMED

// Letters and digits only, upper case: "SGA_DownLoadFile" and
// "SGA_EVENT_DOWNLOAD_FILE" both come to "DOWNLOADFILE" once their prefixes
// are gone.
std::string Spelling(const std::string& name, const std::string& prefix) {
    std::string out;
    for (char c : name.substr(prefix.size())) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

TEST(HeaderEvents, EachNameIsTheNumberOfItsExportInTheLibrarysTable) {
    std::set<int> numbers;
    std::set<std::string> exportsSeen;
    for (const NamedEvent& named : kNamed) {
        SCOPED_TRACE(named.name);
        EXPECT_TRUE(numbers.insert(named.number).second) << "number given twice";
        const sga::EventInfo* info = sga::FindEvent(named.number);
        ASSERT_NE(info, nullptr) << "not an event of the library";
        const std::string exported = Spelling(info->name, "SGA_");
        const std::string spelled = Spelling(named.name, "SGA_EVENT_");
        if (exportsSeen.insert(info->name).second) {
            EXPECT_EQ(spelled, exported) << "the library delivers " << info->name << "'s outcome under this number";
        } else {
            // The second event of one export: its name, then what sets it apart.
            EXPECT_EQ(spelled.compare(0, exported.size(), exported), 0) << info->name;
            EXPECT_GT(spelled.size(), exported.size()) << "two events of " << info->name << " named alike";
        }
    }
    // Every event of the library has its name, and no name lies beyond them.
    for (int number = 1; number <= static_cast<int>(numbers.size()); ++number) {
        EXPECT_EQ(numbers.count(number), 1u) << "event " << number << " has no name";
    }
    EXPECT_EQ(sga::FindEvent(static_cast<int>(numbers.size()) + 1), nullptr) << "the library has events the header does not name";
}

TEST(HeaderEvents, CustomRangeIsTheOneTheLibraryAccepts) {
    EXPECT_EQ(SGA_EVENT_CUSTOM_FIRST, sga::kFirstCustomEvent);
    EXPECT_EQ(SGA_EVENT_CUSTOM_LAST, sga::kLastCustomEvent);
    EXPECT_FALSE(sga::IsCustomEvent(SGA_EVENT_CUSTOM_FIRST - 1));
    EXPECT_FALSE(sga::IsCustomEvent(SGA_EVENT_CUSTOM_LAST + 1));
}

// Generators of other languages' declarations read the header's text: every
// "#define SGA_EVENT_..." line there is one of the names above, with its value.
TEST(HeaderEvents, HeaderTextHoldsExactlyTheseNames) {
    std::ifstream file(SGA_TEST_HEADER);
    ASSERT_TRUE(file) << SGA_TEST_HEADER;
    std::stringstream text;
    text << file.rdbuf();
    const std::string header = text.str();
    std::map<std::string, int> defined;
    const std::regex line(R"(#define[ \t]+(SGA_EVENT_\w+)[ \t]+(\S+))");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), line); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2];
        ASSERT_TRUE(std::regex_match(value, std::regex("[0-9]+"))) << (*it)[1] << " is not a plain number: " << value;
        EXPECT_TRUE(defined.emplace((*it)[1], std::stoi(value)).second) << (*it)[1] << " defined twice";
    }
    std::map<std::string, int> expected = {{"SGA_EVENT_CUSTOM_FIRST", SGA_EVENT_CUSTOM_FIRST},
                                           {"SGA_EVENT_CUSTOM_LAST", SGA_EVENT_CUSTOM_LAST}};
    for (const NamedEvent& named : kNamed) expected.emplace(named.name, named.number);
    EXPECT_EQ(defined, expected);
}

}  // namespace
