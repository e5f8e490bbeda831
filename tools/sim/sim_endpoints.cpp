// The table of every POST path the platform serves: body style, session
// check, required members and handler, by server.
#include "sim_platform_internal.h"

namespace sgasim {

const std::map<std::string, Platform::Endpoint>& Platform::Endpoints() {
  using P = Presence;
  using T = Type;
  static const std::map<std::string, Endpoint> endpoints = [] {
    std::map<std::string, Endpoint> e;
    const std::string m = kSealManage;
    e[kDiscoveryPath] = {Style::kForm, Auth::kNone,
                         {{"project_id", T::kText, P::kNonEmpty},
                          {"project_secret", T::kText, P::kRequired},
                          {"equipId", T::kText, P::kRequired}},
                         &Platform::Discovery};
    e[kLoginPath] = {Style::kForm, Auth::kNone,
                     {{"project_id", T::kText, P::kNonEmpty},
                      {"project_secret", T::kText, P::kRequired},
                      {"equipId", T::kText, P::kRequired},
                      {"username", T::kText, P::kNonEmpty},
                      {"userpwd", T::kText, P::kRequired},
                      {"loginType", T::kInt, P::kRequired}},
                     &Platform::Login};
    e[kLogoutPath] = {Style::kForm, Auth::kToken,
                      {{"project_id", T::kText, P::kNonEmpty},
                       {"project_secret", T::kText, P::kRequired},
                       {"equipId", T::kText, P::kRequired}},
                      &Platform::Logout};
    e[kAppLoginPath] = {Style::kJson, Auth::kNone,
                        {{"projectId", T::kText, P::kNonEmpty},
                         {"projectSecret", T::kText, P::kRequired},
                         {"equipId", T::kText, P::kRequired},
                         {"appKey", T::kText, P::kNonEmpty}},
                        &Platform::AppLogin};
    e[kTokenByCodePath] = {Style::kJson, Auth::kNone,
                           {{"projectId", T::kText, P::kNonEmpty},
                            {"projectSecret", T::kText, P::kRequired},
                            {"equipId", T::kText, P::kRequired},
                            {"code", T::kText, P::kNonEmpty}},
                           &Platform::TokenByCode};
    e["/openapi/rest/account/info"] = {Style::kJson, Auth::kTokenMd5,
                                       {{"equipId", T::kText, P::kRequired}},
                                       &Platform::AccountInfo};
    e["/openapi/rest/account/otherinfo"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"email", T::kText, P::kNonEmpty}},
        &Platform::OtherInfo};
    e["/openapi/rest/email/validate"] = {Style::kJson, Auth::kNone,
                                         {{"equipId", T::kText, P::kRequired},
                                          {"code", T::kText, P::kNonEmpty},
                                          {"email", T::kText, P::kOptional},
                                          {"mobile", T::kText, P::kOptional}},
                                         &Platform::ValidateCode};
    e["/openapi/rest/mobile/random"] = {Style::kJson, Auth::kMd5OptionalToken,
                                        {{"equipId", T::kText, P::kRequired},
                                         {"mobile", T::kText, P::kNonEmpty},
                                         {"noSend", T::kInt, P::kOptional},
                                         {"isRegist", T::kInt, P::kOptional}},
                                        &Platform::MobileRandom};
    e["/openapi/rest/doc/add"] = {Style::kMultipart, Auth::kTokenMd5,
                                  {{"equipId", T::kText, P::kRequired},
                                   {"docName", T::kText, P::kRequired},
                                   {"docType", T::kText, P::kRequired},
                                   {"docComment", T::kText, P::kRequired}},
                                  &Platform::AddDocument};
    e["/openapi/rest/countersign/signPdf"] = {Style::kJson, Auth::kTokenMd5,
                                              {{"equipId", T::kText, P::kRequired},
                                               {"docId", T::kInt, P::kRequired},
                                               {"sealId", T::kInt, P::kRequired},
                                               {"signType", T::kInt, P::kRequired},
                                               {"signPwd", T::kText, P::kRequired},
                                               {"posType", T::kInt, P::kRequired},
                                               {"posPage", T::kText, P::kRequired},
                                               {"posX", T::kNumber, P::kRequired},
                                               {"posY", T::kNumber, P::kRequired},
                                               {"email", T::kText, P::kOptional},
                                               {"key", T::kText, P::kOptional}},
                                              &Platform::SignPdf};
    e["/openapi/rest/countersign/signHash"] = {Style::kJson, Auth::kTokenMd5,
                                               {{"equipId", T::kText, P::kRequired},
                                                {"hash", T::kText, P::kNonEmpty},
                                                {"signPwd", T::kText, P::kRequired}},
                                               &Platform::SignHash};
    e["/openapi/rest/countersign/save"] = {Style::kJson, Auth::kTokenMd5,
                                           {{"equipId", T::kText, P::kRequired},
                                            {"timestamp", T::kText, P::kRequired},
                                            {"docName", T::kText, P::kRequired},
                                            {"docHash", T::kText, P::kRequired},
                                            {"docContent", T::kText, P::kRequired},
                                            {"signInfo", T::kText, P::kRequired},
                                            {"certId", T::kInt, P::kRequired},
                                            {"sealId", T::kText, P::kRequired}},
                                           &Platform::SaveSignLog};
    e["/openapi/rest/doc/sendDocEmail"] = {
        Style::kJson, Auth::kTokenMd5TokenFirst,
        {{"equipId", T::kText, P::kRequired}, {"docId", T::kInt, P::kRequired}},
        &Platform::SendDocEmail};
    e["/openapi/rest/doc/addReceiver"] = {Style::kJson, Auth::kTokenMd5,
                                          {{"equipId", T::kText, P::kRequired},
                                           {"docId", T::kInt, P::kRequired},
                                           {"email", T::kText, P::kNonEmpty},
                                           {"type", T::kInt, P::kRequired},
                                           {"isSendMsg", T::kInt, P::kRequired}},
                                          &Platform::AddReceiver};
    e["/openapi/rest/doc/downurl"] = {Style::kJson, Auth::kTokenMd5,
                                      {{"equipId", T::kText, P::kRequired},
                                       {"docId", T::kInt, P::kRequired},
                                       {"email", T::kText, P::kRequired}},
                                      &Platform::DownloadUrl};
    e["/openapi/rest/doc/find"] = {Style::kJson, Auth::kTokenMd5,
                                   {{"equipId", T::kText, P::kRequired},
                                    {"type", T::kInt, P::kRequired},
                                    {"pageSize", T::kInt, P::kRequired},
                                    {"startIndex", T::kInt, P::kRequired},
                                    {"docName", T::kText, P::kRequired},
                                    {"docId", T::kInt, P::kRequired}},
                                   &Platform::FindDocuments};
    e["/openapi/rest/seal/findByCert"] = {Style::kJson, Auth::kToken,
                                          {{"equipId", T::kText, P::kRequired},
                                           {"certSerial", T::kText, P::kOptional},
                                           {"sealId", T::kInt, P::kOptional}},
                                          &Platform::FindSeals};
    e["/openapi/rest/seal/compressSeal"] = {Style::kJson, Auth::kToken,
                                            {{"equipId", T::kText, P::kRequired},
                                             {"orginSeal", T::kText, P::kRequired},
                                             {"file", T::kText, P::kRequired},
                                             {"color", T::kInt, P::kRequired},
                                             {"isUpload", T::kInt, P::kRequired}},
                                            &Platform::CompressSeal};
    // Sent without "equipId": the md5 is checked against the equipment id
    // the token was handed out to.
    e["/openapi/rest/file/getSealDownUrl"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"fileKey", T::kText, P::kNonEmpty}, {"imgFlag", T::kInt, P::kRequired}},
        &Platform::SealDownloadUrl};
    e["/openapi/rest/seal/addTemplate"] = {Style::kJson, Auth::kToken,
                                           {{"equipId", T::kText, P::kRequired},
                                            {"email", T::kText, P::kRequired},
                                            {"templateName", T::kText, P::kNonEmpty},
                                            {"isSave", T::kInt, P::kRequired}},
                                           &Platform::AddTemplateSeal};
    const std::vector<Member> sealMembers = {{"equipId", T::kText, P::kRequired},
                                             {"name", T::kText, P::kRequired},
                                             {"url", T::kText, P::kRequired},
                                             {"file", T::kText, P::kRequired},
                                             {"isDefault", T::kInt, P::kRequired},
                                             {"type", T::kInt, P::kRequired},
                                             {"width", T::kInt, P::kOptional},
                                             {"height", T::kInt, P::kOptional}};
    e["/openapi/rest/seal/addSeal"] = {Style::kJson, Auth::kTokenMd5, sealMembers,
                                       &Platform::AddSeal};
    e["/openapi/rest/seal/makeTempSeal"] = {Style::kJson, Auth::kTokenMd5, sealMembers,
                                            &Platform::MakeTempSeal};
    e["/openapi/rest/seal/saveDefaultSeal"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"sesealId", T::kInt, P::kRequired}},
        &Platform::SaveDefaultSeal};
    e["/openapi/rest/seal/deleteSeal"] = {
        Style::kJson, Auth::kTokenMd5,
        {{"equipId", T::kText, P::kRequired}, {"sesealId", T::kInt, P::kRequired}},
        &Platform::DeleteSeal};
    e[kConvertPath] = {Style::kMultipart, Auth::kToken,
                       {{"equipId", T::kText, P::kRequired},
                        {"doctype", T::kText, P::kRequired},
                        {"saveToDisk", T::kText, P::kRequired}},
                       &Platform::ConvertDocument};
    e[kPsConvertPath] = {Style::kMultipart, Auth::kNone, {{"ps_file", T::kText, P::kRequired}},
                         &Platform::ConvertPs};
    e[m + "account!getAccounts"] = {
        Style::kJson, Auth::kToken,
        {{"organCode", T::kText, P::kNonEmpty}, {"curpage", T::kInt, P::kRequired}},
        &Platform::GetAccounts};
    e[m + "account!getExchangeCerts"] = {
        Style::kJson, Auth::kToken,
        {{"code", T::kText, P::kNonEmpty}, {"type", T::kInt, P::kRequired}},
        &Platform::GetExchangeCert};
    e[m + "account!getCerts"] = {Style::kJson, Auth::kToken,
                                 {{"receiverList", T::kArray, P::kNonEmpty}},
                                 &Platform::GetCerts};
    e[m + "account!getDefaultExCert"] = {Style::kJson, Auth::kToken,
                                         {{"sn", T::kText, P::kRequired}},
                                         &Platform::GetDefaultExCert};
    e[m + "account!decryptionByOrgCode"] = {Style::kJson, Auth::kToken,
                                            {{"orgCode", T::kText, P::kNonEmpty},
                                             {"orgCodeType", T::kInt, P::kRequired},
                                             {"data", T::kText, P::kNonEmpty}},
                                            &Platform::Decrypt};
    e[m + "account!selectOrgOrPerByName"] = {Style::kJson, Auth::kNone,
                                             {{"name", T::kText, P::kRequired}},
                                             &Platform::SearchByName};
    e[m + "account!uploadRequestLog"] = {Style::kRawJson, Auth::kNone, {},
                                         &Platform::UploadRequestLog};
    e[m + "print!savePrint"] = {Style::kJson, Auth::kToken,
                                {{"fileHash", T::kText, P::kRequired},
                                 {"fileName", T::kText, P::kRequired},
                                 {"createUser", T::kText, P::kOptional},
                                 {"prints", T::kAny, P::kOptional}},
                                &Platform::SavePrint};
    e[m + "print!savePrintBySn"] = {Style::kJson, Auth::kToken,
                                    {{"fileHash", T::kText, P::kRequired},
                                     {"fileName", T::kText, P::kRequired},
                                     {"sn", T::kText, P::kRequired},
                                     {"printCount", T::kInt, P::kRequired}},
                                    &Platform::SavePrintBySn};
    e[m + "print!getPrintCount"] = {Style::kJson, Auth::kToken,
                                    {{"printId", T::kText, P::kNonEmpty}},
                                    &Platform::GetPrintCount};
    e[m + "print!updatePrint"] = {
        Style::kJson, Auth::kToken,
        {{"printId", T::kText, P::kNonEmpty}, {"printCount", T::kInt, P::kRequired}},
        &Platform::UpdatePrint};
    // The simulator's own: any multipart upload (SGA_UpLoadFile's URL).
    e["/sim/upload"] = {Style::kMultipart, Auth::kNone, {}, &Platform::UploadSink};
    return e;
  }();
  return endpoints;
}

}  // namespace sgasim
