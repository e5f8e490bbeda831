// The conversion server: documents to PDF, PostScript resources.
#include "sim_platform_internal.h"

namespace sgasim {

int Platform::ConvertDocument(Call& call) {
  State& s = *state_;
  int err = kOk;
  const UploadedPart* file = call.UploadedFile(&err);
  if (file == nullptr) return err;
  const int id = s.nextConversion++;
  State::Conversion conversion;
  conversion.owner = call.user;
  conversion.key = RandomHex(16);
  conversion.pdf = MakePdf({"Converted by sga-sim", "conversion " + std::to_string(id),
                            "source: " + std::to_string(file->content.size()) + " bytes, type " +
                                call.in["doctype"].asString(),
                            "source md5: " + Md5Hex(file->content)});
  call.out["convId"] = id;
  call.out["url"] = s.baseUrl + "/converted/" + std::to_string(id) + "/" + conversion.key + ".pdf";
  call.out["size"] = static_cast<Json::UInt64>(conversion.pdf.size());
  s.conversions[id] = std::move(conversion);
  ++call.records;  // a conversion made
  return kOk;
}

int Platform::ConvertPs(Call& call) {
  State& s = *state_;
  Json::Value resources(Json::arrayValue);
  for (const UploadedPart& part : call.input->parts) {
    if (!part.isFile) continue;
    Json::Value r(Json::objectValue);
    r["part"] = part.name;
    r["size"] = static_cast<Json::UInt64>(part.content.size());
    r["md5"] = Md5Hex(part.content);
    resources.append(r);
  }
  Json::Value job(Json::objectValue);
  job["jobId"] = static_cast<int>(s.psJobs.size()) + 1;
  job["psFile"] = call.in["ps_file"];
  job["resources"] = resources;
  s.psJobs.append(job);
  ++call.records;  // a conversion job stored
  call.out["jobId"] = job["jobId"];
  call.out["psFile"] = job["psFile"];
  call.out["resources"] = resources;
  return kOk;
}

}  // namespace sgasim
