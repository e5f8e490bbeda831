// GET requests: documents, conversions and seal images by their secret
// URLs, and the simulator's status; and the upload sink /sim/upload.
#include "sim_platform_internal.h"

namespace sgasim {

Answer Platform::Get(const std::string& path, const std::string& cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  State& s = *state_;
  s.CountRequest(cookie);

  Answer file;
  file.isJson = false;
  if (path == "/sim/status") {
    Json::Value o(Json::objectValue);
    o["errCode"] = kOk;
    o["msg"] = "ok";
    o["cookie"] = cookie;
    o["requests"] = static_cast<Json::Int64>(s.requests);
    o["cookieOk"] = static_cast<Json::Int64>(s.cookieOk);
    o["cookieMissing"] = static_cast<Json::Int64>(s.cookieMissing);
    o["cookieUnknown"] = static_cast<Json::Int64>(s.cookieUnknown);
    int live = 0;
    for (const auto& session : s.sessions) live += session.second.revoked ? 0 : 1;
    o["sessions"] = static_cast<int>(s.sessions.size());
    o["liveSessions"] = live;
    o["documents"] = static_cast<int>(s.documents.size());
    o["seals"] = static_cast<int>(s.seals.size());
    o["conversions"] = static_cast<int>(s.conversions.size());
    o["psJobs"] = static_cast<int>(s.psJobs.size());
    o["mails"] = s.mails;
    o["signLogs"] = static_cast<int>(s.signLogs.size());
    o["requestLogs"] = static_cast<int>(s.requestLogs.size());
    o["printRecords"] = static_cast<int>(s.prints.size());
    o["certRequests"] = s.certRequests;
    o["decryptions"] = s.decryptions;
    Answer answer;
    answer.contentType = "application/json; charset=utf-8";
    answer.body = WriteJson(o);
    return answer;
  }
  std::vector<std::string> pieces = PathPieces(path, "/files/");
  if (pieces.size() == 2 && StripSuffix(&pieces[1], ".pdf")) {
    int id = 0;
    if (ParseInt(pieces[0], &id)) {
      auto doc = s.documents.find(id);
      if (doc != s.documents.end() && doc->second.key == pieces[1]) {
        file.body = doc->second.Content();
        file.contentType =
            file.body.compare(0, 5, "%PDF-") == 0 ? "application/pdf" : "application/octet-stream";
        return file;
      }
    }
  }
  pieces = PathPieces(path, "/converted/");
  if (pieces.size() == 2 && StripSuffix(&pieces[1], ".pdf")) {
    int id = 0;
    if (ParseInt(pieces[0], &id)) {
      auto conversion = s.conversions.find(id);
      if (conversion != s.conversions.end() && conversion->second.key == pieces[1]) {
        file.body = conversion->second.pdf;
        file.contentType = "application/pdf";
        return file;
      }
    }
  }
  pieces = PathPieces(path, "/seals/");
  if (pieces.size() == 1 && StripSuffix(&pieces[0], ".png")) {
    auto image = s.images.find(pieces[0]);
    if (image != s.images.end()) {
      file.body = image->second.bytes;
      file.contentType = "image/png";
      return file;
    }
  }
  if (KnowsPost(path)) return ErrorAnswer(kWrongMethod, "this path takes POST requests", cookie);
  return ErrorAnswer(kUnknownPath, "no such file: " + path, cookie);
}

// Takes any multipart form and says what it held: every part's name, file
// name, size and MD5.
int Platform::UploadSink(Call& call) {
  Json::Value parts(Json::arrayValue);
  for (const UploadedPart& part : call.input->parts) {
    Json::Value p(Json::objectValue);
    p["name"] = part.name;
    p["fileName"] = part.filename;
    p["size"] = static_cast<Json::UInt64>(part.content.size());
    p["md5"] = Md5Hex(part.content);
    parts.append(p);
  }
  call.out["parts"] = parts;
  return kOk;
}

}  // namespace sgasim
