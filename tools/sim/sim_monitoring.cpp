// The monitoring server: discovery names the simulator for every server.
#include "sim_platform_internal.h"

namespace sgasim {

int Platform::Discovery(Call& call) {
  const int err = CheckProject(call, "project_id", "project_secret");
  if (err != kOk) return err;
  const State& s = *state_;
  Json::Value& o = call.out;
  const std::string api = s.baseUrl + "/openapi/rest";
  // Host and port serve paths the library puts behind them; the
  // seal-management host is put in front of its port and path as it is, so
  // over HTTPS it carries the scheme.
  const bool https = s.baseUrl.rfind("https://", 0) == 0;
  const std::string host = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
  o["host"] = host;
  o["port"] = std::to_string(s.port);
  o["loginUrl"] = s.baseUrl + kLoginPath;
  o["logoutUrl"] = s.baseUrl + kLogoutPath;
  o["checkCodeUrl"] = api + "/email/validate";
  o["getAccountInfoUrl"] = api + "/account/info";
  o["saveFileUrl"] = api + "/doc/add";
  o["getTaUserInfoUrl"] = api + "/account/otherinfo";
  o["saveReceiverInfoUrl"] = api + "/doc/addReceiver";
  o["signHashUrl"] = api + "/countersign/signHash";
  o["signUrl"] = api + "/countersign/signPdf";
  o["sendEmailUrl"] = api + "/doc/sendDocEmail";
  o["autoCreateTempSealUrl"] = api + "/seal/addTemplate";
  o["ConvertDocUrl"] = s.baseUrl + kConvertPath;
  o["getSealListUrl"] = api + "/seal/findByCert";
  o["saveSignLogUrl"] = api + "/countersign/save";
  o["getZipSealInfoUrl"] = api + "/seal/compressSeal";
  o["saveAccountSealUrl"] = api + "/seal/addSeal";
  o["deleteSealUrl"] = api + "/seal/deleteSeal";
  o["updateDefaultSealUrl"] = api + "/seal/saveDefaultSeal";
  o["makeTempSeal"] = api + "/seal/makeTempSeal";
  o["sendCodeMobileUrl"] = api + "/mobile/random";
  o["downloadUrl"] = api + "/doc/downurl";
  o["getSealDownUrl"] = api + "/file/getSealDownUrl";
  o["getTypeDocListUrl"] = api + "/doc/find";
  o["sealManageHost"] = https ? "https://" + host : host;
  o["sealManagePort"] = std::to_string(s.port);
  o["getTokenByCodeUrl"] = s.baseUrl + kTokenByCodePath;
  return kOk;
}

}  // namespace sgasim
