#include "sim_faults.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "sim_util.h"

namespace sgasim {

namespace {

bool ParseNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || number < low || number > high) return false;
  *value = number;
  return true;
}

}  // namespace

bool ParseFault(const std::string& kinds, Fault* fault, std::string* error) {
  Fault parsed;
  parsed.text = kinds;
  bool any = false;
  std::size_t start = 0;
  while (start <= kinds.size()) {
    std::size_t end = kinds.find(',', start);
    if (end == std::string::npos) end = kinds.size();
    const std::string kind = kinds.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = kind.find(':');
    const std::string name = kind.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : kind.substr(colon + 1);
    long number = 0;
    if (name == "once" && colon == std::string::npos) {
      parsed.once = true;
      continue;
    }
    if (name == "always" && colon == std::string::npos) {
      parsed.once = false;
      continue;
    }
    if (name == "drop" && colon == std::string::npos) {
      parsed.drop = true;
    } else if (name == "status" && ParseNumber(value, 100, 599, &number)) {
      parsed.status = static_cast<int>(number);
    } else if (name == "delay" && ParseNumber(value, 0, 3600 * 1000, &number)) {
      parsed.delayMs = static_cast<int>(number);
    } else if (name == "drip" && ParseNumber(value, 1, LONG_MAX, &number)) {
      parsed.dripBytesPerSecond = number;
    } else if (name == "errcode" && colon != std::string::npos) {
      // Any integer, negative ones too: the point is what the client makes of it.
      char* endPtr = nullptr;
      errno = 0;
      const long code = std::strtol(value.c_str(), &endPtr, 10);
      if (value.empty() || errno != 0 || *endPtr != '\0' || code < INT_MIN || code > INT_MAX) {
        *error = "errcode needs an integer, not '" + value + "'";
        return false;
      }
      parsed.hasErrCode = true;
      parsed.errCode = static_cast<int>(code);
    } else {
      *error = "'" + kind + "' is not a fault (status:N, delay:MS, drop, drip:BYTES_PER_S, errcode:N, once, always)";
      return false;
    }
    any = true;
  }
  if (!any) {
    *error = "no fault named in '" + kinds + "'";
    return false;
  }
  if (parsed.drop && (parsed.status != 0 || parsed.hasErrCode || parsed.dripBytesPerSecond != 0)) {
    *error = "drop sends no answer, so it goes with delay, once and always only";
    return false;
  }
  *fault = parsed;
  return true;
}

bool ParseFaultOption(const std::string& option, std::string* path, Fault* fault, std::string* error) {
  const std::size_t eq = option.find('=');
  if (eq == std::string::npos || eq == 0 || (option[0] != '/' && option.substr(0, eq) != "*")) {
    *error = "--fault needs PATH=KIND[,KIND...] with PATH starting with /, not '" + option + "'";
    return false;
  }
  *path = option.substr(0, eq);
  return ParseFault(option.substr(eq + 1), fault, error);
}

void FaultTable::Set(const std::string& path, const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[path] = fault;
}

bool FaultTable::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_.erase(path) != 0;
}

void FaultTable::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultTable::Take(const std::string& path) {
  if (IsSimulatorPath(path)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = faults_.find(path);
  if (found == faults_.end()) {
    std::size_t best = 0;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      const std::string& pattern = it->first;
      if (pattern.empty() || pattern.back() != '*') continue;
      const std::string prefix = pattern.substr(0, pattern.size() - 1);
      if (path.compare(0, prefix.size(), prefix) == 0 && (found == faults_.end() || prefix.size() >= best)) {
        found = it;
        best = prefix.size();
      }
    }
  }
  if (found == faults_.end()) return std::nullopt;
  const Fault fault = found->second;
  if (fault.once) faults_.erase(found);
  return fault;
}

Json::Value FaultTable::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const auto& entry : faults_) {
    Json::Value item(Json::objectValue);
    item["path"] = entry.first;
    item["fault"] = entry.second.text;
    list.append(item);
  }
  return list;
}

std::string HandleFaultControl(FaultTable& table, const std::string& body, int* status) {
  Json::Value in;
  Json::Value out(Json::objectValue);
  *status = 200;
  std::string error;
  if (!ParseJson(body, &in) || !in.isObject()) {
    error = "the body must be a JSON object: {\"path\": PATH, \"fault\": \"KIND[,KIND...]\"} or {\"clear\": true}";
  } else if (in["clear"].isBool() && in["clear"].asBool()) {
    table.Clear();
  } else if (!in["path"].isString() || in["path"].asString().empty() || !in["fault"].isString()) {
    error = "\"path\" and \"fault\" must be texts";
  } else if (in["fault"].asString().empty()) {
    table.Remove(in["path"].asString());
  } else {
    Fault fault;
    if (ParseFault(in["fault"].asString(), &fault, &error)) table.Set(in["path"].asString(), fault);
  }
  if (!error.empty()) *status = 400;
  out["errCode"] = error.empty() ? 0 : 400;
  out["msg"] = error.empty() ? "ok" : error;
  out["faults"] = table.List();
  return WriteJson(out);
}

}  // namespace sgasim
