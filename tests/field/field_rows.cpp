/*
 * Holds the table that drives the stage. An entry pairs a set-up (gateway, proxy, application,
 * path and fault) with the outcome expected on both sides: the code and text the application gets,
 * and the counts at the gateway and the platform. main walks the table in order, picks rows by
 * name and hands each to RunRow. Both sides are needed because an application can see a failure
 * although the platform has done the work.
 */
#include "field_rows.h"

namespace field {

namespace {

// Asked for in the two rows with a wrong proxy password, where nothing may reach the platform.
constexpr const char* kDiscovery = "/ksmonitor/rest/app!getAPIInfo";
constexpr const char* kInfo = "/openapi/rest/account/info";  // a read
// Rows on this path expect 0 or 1 records, so a write carried out twice would show as 2.
constexpr const char* kSign = "/openapi/rest/countersign/signPdf";  // a write
// Used for the waves of writes and for the write that finds no listener.
constexpr const char* kSave = "/openapi/rest/countersign/save";  // a write

// The library's messages (code page 936 text, as UTF-8 here).
constexpr const char* kHttpError = "http返回错误\n";
// Goes with code 7, when no connection could be made at all.
constexpr const char* kRefused = "不能连接到remote主机或者代理\n";
// The number in the text equals the row's code: here an answer that breaks off partway.
constexpr const char* kFailed18 = "网络连接失败:18\n";
// The connection is closed without any answer.
constexpr const char* kFailed52 = "网络连接失败:52\n";
// The proxy turns down CONNECT, so no tunnel to the platform comes about; over plain HTTP the same
// refusal is an ordinary answer and gives code 22.
constexpr const char* kFailed56 = "网络连接失败:56\n";

constexpr Proxy kNoProxy = Proxy::kNone;
// Stands in a count column where the row names no number; 0 there is a number of its own.
constexpr long kNo = kUnchecked;

}  // namespace

// A write reaches the platform at most once and is not sent again after any
// answer; a read after a gateway's page is tried twice; a page is code 22; a
// platform's own JSON refusal stays an answer whatever its status; a proxy's
// 407 is final.
const std::vector<Row>& Rows() {
    // Values go by position, so they must keep the column order. In nginx-timeout-sign the gateway
    // gives up after 2 s with a page (code 22) while the signing takes 3 s and is still recorded:
    // 1 request, 1 record, and a second try would sign twice. nginx-502-read expects 2 gateway
    // requests and 0 at the platform, as a read is tried again. In nginx-idle-waves 12 waves of 50
    // make 600 at every count, so no write is lost or doubled as idle connections close.
    static const std::vector<Row> rows = {
        // name, setting,
        //   gateway, proxy, tls, app, path, fault, kept connection,
        //   code, text, errCode,  gateway requests, forwards, platform requests, records
        {"nginx-timeout-sign", "nginx proxy_read_timeout 2s, a signing that takes 3 s",
         "nginx-timeout", kNoProxy, false, App::kSign, kSign, "delay:3000", false,
         22, kHttpError, 0, 1, true, 1, 1},
        {"haproxy-timeout-sign", "haproxy timeout server 2s, a signing that takes 3 s",
         "haproxy-timeout", kNoProxy, false, App::kSign, kSign, "delay:3000", false,
         22, kHttpError, 0, 1, true, 1, 1},
        {"nginx-444-sign", "nginx return 444 (reads the POST, closes) on a kept connection",
         "nginx-444", kNoProxy, false, App::kSign, kSign, "", true,
         52, kFailed52, 0, 1, false, 0, 0},
        {"nginx-502-read", "nginx answers 502 itself, a read",
         "nginx-502", kNoProxy, false, App::kSelfInfo, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"nginx-502-sign", "nginx answers 502 itself, a write",
         "nginx-502", kNoProxy, false, App::kSign, kSign, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"nginx-503-read", "nginx answers 503 itself, a read",
         "nginx-503", kNoProxy, false, App::kSelfInfo, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"nginx-503-sign", "nginx answers 503 itself, a write",
         "nginx-503", kNoProxy, false, App::kSign, kSign, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"nginx-504-read", "nginx answers 504 itself, a read",
         "nginx-504", kNoProxy, false, App::kSelfInfo, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"nginx-504-sign", "nginx answers 504 itself, a write",
         "nginx-504", kNoProxy, false, App::kSign, kSign, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"nginx-dead-read", "nginx, upstream down (502), a read",
         "nginx-dead", kNoProxy, false, App::kSelfInfo, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"nginx-dead-sign", "nginx, upstream down (502), a write",
         "nginx-dead", kNoProxy, false, App::kSign, kSign, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"haproxy-dead-read", "haproxy, server down (503), a read",
         "haproxy-dead", kNoProxy, false, App::kSelfInfo, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"haproxy-dead-sign", "haproxy, server down (503), a write",
         "haproxy-dead", kNoProxy, false, App::kSign, kSign, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"nginx-cut-sign", "nginx proxy_buffering off, read time-out 0.5 s inside an answer dripping at 1 byte/s",
         "nginx-cut", kNoProxy, false, App::kSign, kSign, "drip:1", false,
         18, kFailed18, 0, 1, true, 1, 1},
        {"nginx-refusal-401-read", "the platform refuses a read with 401 and a JSON body, through nginx",
         "nginx-timeout", kNoProxy, false, App::kSelfInfo, kInfo, "status:401", false,
         0, nullptr, 401, 2, true, 2, 0},
        {"nginx-refusal-500-sign", "the platform refuses a write with 500 and a JSON body, through nginx",
         "nginx-timeout", kNoProxy, false, App::kSign, kSign, "status:500", false,
         0, nullptr, 500, 1, true, 1, 0},
        {"squid-plain-right", "squid basic authentication, right password, plain HTTP",
         "squid", Proxy::kRightPassword, false, App::kSelfInfo, kInfo, "", false,
         0, nullptr, 0, 1, true, 1, kNo},
        {"squid-plain-wrong", "squid basic authentication, wrong password, plain HTTP (407)",
         "squid", Proxy::kWrongPassword, false, App::kDiscover, kDiscovery, "", false,
         22, kHttpError, 0, 1, false, 0, 0},
        {"squid-connect-right", "squid basic authentication, right password, CONNECT to HTTPS",
         "squid", Proxy::kRightPassword, true, App::kSelfInfo, kInfo, "", false,
         0, nullptr, 0, kNo, false, 1, kNo},
        {"squid-connect-wrong", "squid basic authentication, wrong password, CONNECT to HTTPS (407)",
         "squid", Proxy::kWrongPassword, true, App::kDiscover, kDiscovery, "", false,
         56, kFailed56, 0, 1, false, 0, 0},
        {"nginx-idle-waves", "nginx keepalive_timeout 1s, 12 waves of 50 writes in flight, 0.990 to 1.012 s apart",
         "nginx-idle", kNoProxy, false, App::kReportWaves, kSave, "", false,
         0, nullptr, 0, 600, true, 600, 600},
        {"haproxy-idle-waves", "haproxy timeout http-keep-alive 1s, 12 waves of 50 writes in flight, 0.990 to 1.012 s apart",
         "haproxy-idle", kNoProxy, false, App::kReportWaves, kSave, "", false,
         0, nullptr, 0, kNo, true, kNo, kNo, true},
        {"refused-write", "a write to a port where nothing listens (tried twice, 3 s apart)",
         "", kNoProxy, false, App::kRefusedWrite, kSave, "", false,
         7, kRefused, 0, kNo, false, 0, 0},
        {"cli-nginx-504-read", "sga (the client): nginx answers 504 to a read",
         "nginx-504", kNoProxy, false, App::kCli, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
        {"dotnet-nginx-504-read", "the .NET binding: nginx answers 504 to a read",
         "nginx-504", kNoProxy, false, App::kDotnet, kInfo, "", false,
         22, kHttpError, 0, 2, false, 0, 0},
    };
    // Built on the first call and kept until the program ends, so callers may hold references to
    // the rows.
    return rows;
}

}  // namespace field
