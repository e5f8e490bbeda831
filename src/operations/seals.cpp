// Seal lookup, seal images and seal maintenance.
#include "api/net_mgr.h"
#include "support/text.h"
#include "operations/request_composer.h"

namespace sga {

namespace {

// AddSeal and MakeTempSeal describe a seal the same way; only the entry, the
// default path and the event differ.
int PostSealDescription(CNetMgr& manager, int eventNumber, Endpoint entry, const char* defaultPath,
                        const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault, int type,
                        int width, int height) {
    RequestComposer request(manager, eventNumber);
    request.RuleA(entry, defaultPath)
        .Common()
        .Text("name", name)
        .Text("url", url)
        .Text("file", file)
        .Int("isDefault", isDefault)
        .Int("type", type);
    // A size is only meaningful as a pair of positive values.
    if (width > 0 && height > 0) request.Int("width", width).Int("height", height);
    return request.Post();
}

}  // namespace

int CNetMgr::GetSealList(int useLoginCertificate, int sealId, const SGA_WCHAR* certSerial) {
    RequestComposer request(*this, kEventGetSealList);
    request.RuleA(Endpoint::GetSealListUrl, "/openapi/rest/seal/findByCert").Token().EquipId();
    if (certSerial != nullptr && certSerial[0] != 0) {
        request.Text("certSerial", certSerial);
    } else if ((useLoginCertificate & 0xFF) != 0) {
        // Only the lowest byte of the flag counts, so 256 means "no".
        const std::u16string loginSerial = request.Session().certSerial;
        if (!loginSerial.empty()) request.Text("certSerial", loginSerial.c_str());
    }
    if (sealId != 0) request.Int("sealId", sealId);
    return request.Post();
}

int CNetMgr::GetSealUrl(const SGA_WCHAR* fileKey, int imgFlag) {
    return RequestComposer(*this, TakeEventNumber(kEventGetSealUrl))
        .RuleA(Endpoint::GetSealDownUrl, "/openapi/rest/file/getSealDownUrl")
        .Token()
        .Md5()
        .Text("fileKey", fileKey)
        .Int("imgFlag", imgFlag)
        .Post();
}

int CNetMgr::CompressSeal(const SGA_WCHAR* orginSeal, const SGA_WCHAR* file, int color, int isUpload) {
    return RequestComposer(*this, kEventCompressSeal)
        .RuleA(Endpoint::GetZipSealInfoUrl, "/openapi/rest/seal/compressSeal")
        .EquipId()
        .Token()
        .Text("orginSeal", orginSeal)
        .Text("file", file)
        .Int("color", color)
        .Int("isUpload", isUpload)
        .Post();
}

int CNetMgr::AddSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault, int type,
                     int width, int height) {
    return PostSealDescription(*this, kEventAddSeal, Endpoint::SaveAccountSealUrl, "/openapi/rest/seal/addSeal", url, file, name,
                               isDefault, type, width, height);
}

int CNetMgr::MakeTempSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault,
                          int type, int width, int height) {
    return PostSealDescription(*this, kEventMakeTempSeal, Endpoint::MakeTempSeal, "/openapi/rest/seal/makeTempSeal", url, file, name,
                               isDefault, type, width, height);
}

int CNetMgr::ModifySeal(int sesealId) {
    return RequestComposer(*this, kEventModifySeal)
        .RuleA(Endpoint::ModefyAccountSealUrl, "/openapi/rest/seal/saveDefaultSeal")
        .Common()
        .Int("sesealId", sesealId)
        .Post();
}

int CNetMgr::DeleteSeal(int sesealId) {
    return RequestComposer(*this, kEventDeleteSeal)
        .RuleA(Endpoint::DeleteAccountSealUrl, "/openapi/rest/seal/deleteSeal")
        .Common()
        .Int("sesealId", sesealId)
        .Post();
}

int CNetMgr::TemplateSeal(const SGA_WCHAR* email, const SGA_WCHAR* templateName, int isSave) {
    return RequestComposer(*this, kEventTemplateSeal)
        .RuleA(Endpoint::AutoCreateTempSealUrl, "/openapi/rest/seal/addTemplate")
        .Token()
        .EquipId()
        .Text("email", email)
        .Text("templateName", templateName)
        .Int("isSave", isSave)
        .Post();
}

}  // namespace sga
