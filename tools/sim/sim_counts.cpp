#include "sim_counts.h"

#include "sim_util.h"

namespace sgasim {

void Counts::Arrived(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++paths_[path].requests;
}

void Counts::Recorded(const std::string& path, int records) {
  if (records <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  paths_[path].records += records;
}

void Counts::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.clear();
}

Json::Value Counts::Paths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value out(Json::objectValue);
  for (const auto& path : paths_) {
    Json::Value tally(Json::objectValue);
    tally["requests"] = static_cast<Json::Int64>(path.second.requests);
    tally["records"] = static_cast<Json::Int64>(path.second.records);
    out[path.first] = tally;
  }
  return out;
}

namespace {

std::string Answer(const Counts& counts, const std::string& error) {
  Json::Value out(Json::objectValue);
  out["errCode"] = error.empty() ? 0 : 400;
  out["msg"] = error.empty() ? "ok" : error;
  out["paths"] = counts.Paths();
  return WriteJson(out);
}

}  // namespace

std::string CountsAnswer(const Counts& counts) { return Answer(counts, std::string()); }

std::string HandleCountsControl(Counts& counts, const std::string& body, int* status) {
  Json::Value in;
  if (ParseJson(body, &in) && in.isObject() && in["clear"].isBool() && in["clear"].asBool()) {
    counts.Clear();
    *status = 200;
    return Answer(counts, std::string());
  }
  *status = 400;
  return Answer(counts, "the body must be {\"clear\": true}");
}

}  // namespace sgasim
