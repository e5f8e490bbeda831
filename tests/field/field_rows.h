// The table of the field stage: one row per deployment a user meets, what
// the application must get and what the gateway and the platform must have
// done.
#pragma once

#include <vector>

namespace field {

// Who plays the application.
enum class App {
    kDiscover,       // SGA_Init (discovery) is the call
    kSelfInfo,       // init, login, SGA_GetSelfInfo
    kSign,           // init, login, upload, SGA_SignDocForSeal
    kReportWaves,    // init, login, waves of 50 SGA_ReportSignResult in flight
    kRefusedWrite,   // SGA_ReportSignResult to a port where nothing listens
    kCli,            // the sga client: init, login, self-info
    kDotnet,         // the .NET binding: init, login, self-info
};

// The forward proxy between the application and the platform.
enum class Proxy { kNone, kRightPassword, kWrongPassword };

constexpr long kUnchecked = -1;

struct Row {
    const char* name;
    const char* setting;  // what the row sets up, for the table
    const char* gateway;  // the gateway the application is pointed at; "squid" with a proxy; "" for none
    Proxy proxy;
    bool tls;             // the HTTPS platform, through a CONNECT tunnel
    App app;
    const char* path;     // the path whose requests are counted
    const char* fault;    // the platform's fault on that path, "" for none
    bool kept;            // the first request to the path must come on a kept connection (nginx only)

    // What the application must get: the error code and, for a failure,
    // the exact text; for an answer (code 0) the answer's errCode.
    int code;
    const char* text;
    int answerErrCode;

    // What the gateway and the platform must have done (kUnchecked: not
    // counted). forwards: every request the gateway got goes on to the
    // platform, so the platform's count is awaited up to the gateway's.
    long gatewayRequests;
    bool forwards;
    long platformRequests;
    long platformRecords;

    // Waves of writes: a gateway that resets an idle connection after its
    // system took the request's bytes may have read them, so such a write
    // is not sent again and fails with 52. The row then checks that each
    // call either succeeded with one record or failed so, with nothing
    // sent twice; otherwise no call may fail.
    bool resetWritesFail = false;
};

const std::vector<Row>& Rows();

}  // namespace field
