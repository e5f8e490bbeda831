// Small pieces the tests of sga scripts share.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/json_writer.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/tool_paths.h"

namespace sgatest {

// The script line that points the open-API host and port at server.
inline std::string InitUrlLine(const LoopbackServer& server) {
    return "set-init-url 127.0.0.1:" + std::to_string(server.Port()) + " 4\n";
}

// The requests server received for path, in order.
inline std::vector<RecordedRequest> RequestsTo(const LoopbackServer& server, const std::string& path) {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : server.Requests()) {
        if (request.path == path) found.push_back(request);
    }
    return found;
}

struct SplitRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a program with its standard error in a file of the test's folder.
inline SplitRun RunSplit(const TestEnvironment& env, const std::string& program, const std::vector<std::string>& args) {
    const std::string errPath = env.Root() + "stderr.txt";
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>'" + errPath + "'", program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(argv, std::chrono::seconds(60));
    return {run.status, run.output, TestEnvironment::ReadFile(errPath)};
}

inline SplitRun RunSga(const TestEnvironment& env, const std::vector<std::string>& args) {
    return RunSplit(env, SgaPath(), args);
}

// A request body as JSON (null when it does not parse).
inline Json::Value ParseBody(const std::string& body) {
    Json::Value root;
    sga::ParseJson(body, &root);
    return root;
}

}  // namespace sgatest
