// What the platform was asked and what it did, path by path, so that a
// test can tell "the platform did it once" from "it did it twice":
//
//   requests  every request that arrived for the path, counted on arrival,
//             before any fault or delay (those a fault answers or drops too)
//   records   the effects the path's requests made on the platform: a
//             session made, a document stored or signed, a mail sent ...
//
//   GET /sim/counts                    {"errCode":0,"msg":"ok","paths":{PATH:{"requests":N,"records":M}}}
//   POST /sim/counts {"clear":true}    starts every count again from nothing
//
// Paths under /sim/ are not counted.
#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <string>

namespace sgasim {

class Counts {
 public:
  void Arrived(const std::string& path);
  void Recorded(const std::string& path, int records);
  void Clear();
  // {PATH: {"requests": N, "records": M}}, in path order.
  Json::Value Paths() const;

 private:
  struct Tally {
    long long requests = 0;
    long long records = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Tally> paths_;
};

// The answer of GET /sim/counts.
std::string CountsAnswer(const Counts& counts);
// POST /sim/counts: {"clear": true} clears them. Answers like GET; *status
// is 200, or 400 for a body that asks for nothing it knows.
std::string HandleCountsControl(Counts& counts, const std::string& body, int* status);

}  // namespace sgasim
