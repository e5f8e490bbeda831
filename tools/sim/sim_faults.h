// Faults on purpose, so that an application can be seen coping with a
// failing platform: per path, an HTTP status, a delay, a dropped
// connection, a slow answer or an answer with an errCode, once or always.
//
//   --fault PATH=KIND[,KIND...]       on the command line
//   POST /sim/faults {"path": PATH, "fault": "KIND[,KIND...]"}
//
// KIND: status:N, delay:MS, drop, drip:BYTES_PER_S, errcode:N, once,
// always (the default). PATH is a request path, or a prefix ending in "*"
// ("*" alone: every path); /sim/ paths never fail.
#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sgasim {

struct Fault {
  int status = 0;               // answer with this HTTP status (100 to 599)
  int delayMs = 0;              // wait this long before answering
  bool drop = false;            // close the connection without an answer
  long dripBytesPerSecond = 0;  // send the answer at this rate
  bool hasErrCode = false;      // answer {"errCode": errCode} instead of handling the request
  int errCode = 0;
  bool once = false;            // only the next request to the path
  std::string text;             // the kinds as given
};

// "status:503,once" -> fault. False with the reason for a kind that is not
// known or a value out of range.
bool ParseFault(const std::string& kinds, Fault* fault, std::string* error);
// "PATH=KIND[,KIND...]" as --fault takes it.
bool ParseFaultOption(const std::string& option, std::string* path, Fault* fault, std::string* error);

class FaultTable {
 public:
  // One fault per path: a new one replaces the one before.
  void Set(const std::string& path, const Fault& fault);
  bool Remove(const std::string& path);
  void Clear();
  // The fault a request to path meets, if any: the path's own, else the
  // longest "*" prefix that fits. A once fault is used up by this call.
  std::optional<Fault> Take(const std::string& path);
  // [{"path", "fault"}], in path order.
  Json::Value List() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;
};

// POST /sim/faults: the body {"path": P, "fault": "KINDS"} sets (an empty
// fault removes P's), {"clear": true} removes every fault. Answers the
// JSON text of {"errCode", "msg", "faults"}; *status is 200, or 400 for a
// body that says nothing usable.
std::string HandleFaultControl(FaultTable& table, const std::string& body, int* status);

}  // namespace sgasim
