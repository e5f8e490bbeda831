// sga-field: the field stage. Starts the platform simulator, nginx, haproxy
// and squid on loopback ports picked at start, runs the table of rows
// through them (each row's application in a process of its own) and prints
// one line per row: what the application got, what the gateway and the
// platform did, and whether that is what the row expects. Exits 0 when every
// row holds.
//
//   sga-field --work DIR --templates DIR --sim SGA_SIM --app SGA_FIELD_APP
//             --cli SGA --sample FILE [--dotnet FieldSelfInfo.exe] [ROW...]
//
// DIR is a private folder of the run (made by the caller); ROW names limit
// the run to those rows.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "field_rows.h"
#include "field_run.h"
#include "field_servers.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole table stays within this, whatever a row meets; a row's
// application gets at most a minute (the library's own time-outs are 30 s).
constexpr auto kStageBudget = std::chrono::seconds(170);
constexpr auto kRowDeadline = std::chrono::milliseconds(60000);

int Usage() {
    std::cerr << "usage: sga-field --work DIR --templates DIR --sim SGA_SIM --app SGA_FIELD_APP --cli SGA\n"
                 "                 --sample FILE [--dotnet FieldSelfInfo.exe] [ROW...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return Usage();
            options[arg.substr(2)] = argv[++i];
        } else {
            only.insert(arg);
        }
    }
    for (const char* required : {"work", "templates", "sim", "app", "cli", "sample"})
        if (options[required].empty()) return Usage();
    for (const std::string& name : only) {
        bool known = false;
        for (const auto& row : field::Rows()) known = known || name == row.name;
        if (!known) {
            std::cerr << "sga-field: no row " << name << "\n";
            return 2;
        }
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    field::Servers servers;
    std::string error;
    const field::Paths paths{options["work"], options["templates"], options["sim"]};
    if (!servers.Start(paths, &error)) {
        std::cerr << "sga-field: " << error << "\n";
        return 1;
    }
    std::cout << "simulator " << servers.platform().url() << " and " << servers.tlsPlatform().url()
              << "; nginx, haproxy and squid in front of it" << std::endl;

    const field::Programs programs{options["app"], options["cli"], options["dotnet"], options["sample"]};
    std::cout << "| row | set-up | the application got | the gateway and the platform did | result |\n"
              << "|---|---|---|---|---|" << std::endl;
    int failed = 0, run = 0;
    const auto end = Clock::now() + kStageBudget;
    for (const auto& row : field::Rows()) {
        if (!only.empty() && only.count(row.name) == 0) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        field::RowResult result;
        if (left.count() > 0)
            result = field::RunRow(row, servers, programs, paths.work, std::min(left, kRowDeadline));
        else
            result.problems.push_back("not run: the stage's time is up");
        ++run;
        std::string verdict = "ok";
        if (!result.problems.empty()) {
            ++failed;
            verdict = "FAIL:";
            for (const auto& problem : result.problems) verdict += " " + problem + ";";
        }
        std::cout << "| " << row.name << " | " << row.setting << " | " << result.got << " | " << result.platformDid
                  << " | " << verdict << " |" << std::endl;
    }
    servers.Stop();
    curl_global_cleanup();
    if (failed != 0) {
        std::cout << failed << " of " << run << " rows do not hold" << std::endl;
        return 1;
    }
    std::cout << "every row holds (" << run << ")" << std::endl;
    return 0;
}
