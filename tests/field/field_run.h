// Running one row of the table: the fault set, the application run in a
// fresh process with a private temporary folder, then what it got and what
// the gateway and the platform did, compared with the row.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "field_rows.h"
#include "field_servers.h"

namespace field {

struct Programs {
    std::string app;     // sga-field-app
    std::string cli;     // sga
    std::string dotnet;  // FieldSelfInfo.exe, run with mono; "" when not built
    std::string sample;  // the document the signing rows upload
};

struct RowResult {
    std::string got;          // what the application got
    std::string platformDid;  // what the gateway and the platform did
    std::vector<std::string> problems;  // empty when the row holds
    double seconds = 0;
};

// deadline: how long the row's application may take.
RowResult RunRow(const Row& row, Servers& servers, const Programs& programs, const std::string& work,
                 std::chrono::milliseconds deadline);

}  // namespace field
