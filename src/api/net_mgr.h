// The one manager of the process: settings, session, callbacks and every
// operation the exported functions call.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/callback_registry.h"
#include "transport/http_curl_host.h"
#include "api/project_state.h"
#include "api/session_state.h"
#include "config/settings.h"
#include "support/digest_cache.h"
#include "sga.h"

namespace sga {

class RequestComposer;

class CNetMgr : public CHttpCurlHost {
public:
    CNetMgr();
    ~CNetMgr() override;

    // Result delivery.
    void OnRequestFailed(int errorCode, const std::u16string& message, int eventNumber, int callbackId) override;
    void OnRequestSucceeded(const char* body, int eventNumber, int callbackId) override;
    void OnDownloadSucceeded(const char* fileName, int eventNumber, int callbackId) override;
    // Calls the callback registered under callbackId, then logs a failure.
    void Deliver(int eventNumber, int errorCode, const std::u16string& text, int callbackId);

    // Callbacks and the values the small exports set.
    int SetCallback(ResultCallback callback, int* callbackId, int unregister, int window);
    int IsLogin() const { return session_.LoggedIn() ? 1 : 0; }
    int SetCallbackEventId(int eventNumber);
    // The custom event number when it lies in 10001..99999 (and then resets
    // it to 0), otherwise ownEvent.
    int TakeEventNumber(int ownEvent);
    void SetDownloadCallback(DownloadProgressCallback callback);
    int StopDown(int stop);

    // Configuration and initialisation.
    int SetInitUrl(const SGA_WCHAR* value, int type);
    int Init(const SGA_WCHAR* projectId, const SGA_WCHAR* projectSecret);

    // Account and session.
    int Login(const SGA_WCHAR* userName, const SGA_WCHAR* password, int loginType);
    int Logout();
    int ThirdPartyLogin(const SGA_WCHAR* appKey);
    int GetTokenByCode(const SGA_WCHAR* code);
    int GetSelfInfo();
    int GetOtherUserInfo(const SGA_WCHAR* email);
    int SearchByname(const SGA_WCHAR* name);
    int Random(const SGA_WCHAR* mobile);
    int SendMobileRandom(const SGA_WCHAR* mobile, int noSend, int isRegist);
    int ValidateCode(const SGA_WCHAR* email, const SGA_WCHAR* mobile, const SGA_WCHAR* code);

    // Documents and signing.
    int SendFile(const SGA_WCHAR* docName, const SGA_WCHAR* filePath, int docType, int isRealSign,
                 const SGA_WCHAR* docComment);
    int Conv2PDF(const SGA_WCHAR* filePath, const SGA_WCHAR* docType);
    int UpLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* filePath, const SGA_WCHAR* fieldName,
                   const SGA_WCHAR* extraParam);
    int UploadPSConvDepFiles(const SGA_WCHAR* jsonText, const SGA_WCHAR* baseDir);
    int DownLoadFile(const SGA_WCHAR* url, const SGA_WCHAR* localFile);
    int SignDocForSeal(int docId, int sealId, int signType, const SGA_WCHAR* email, const SGA_WCHAR* signPwd,
                       int posType, const SGA_WCHAR* posPage, double posX, double posY, const SGA_WCHAR* key);
    int SignHash(const SGA_WCHAR* hash, const SGA_WCHAR* signPwd);
    int ReportSignResult(const SGA_WCHAR* timestamp, const SGA_WCHAR* docName, const SGA_WCHAR* docHash,
                         const SGA_WCHAR* docContent, const SGA_WCHAR* signInfo, const SGA_WCHAR* certId,
                         const SGA_WCHAR* sealId);
    int SendSignOkEmail(int docId);
    int AddReceiver(int docId, const SGA_WCHAR* email, int type, int isSendMsg);
    int GetDownLoadUrl(int docId, const SGA_WCHAR* email);
    int GetDocListByType(int type, int pageSize, int startIndex, const SGA_WCHAR* docName, int docId);

    // Seals.
    int GetSealList(int useLoginCertificate, int sealId, const SGA_WCHAR* certSerial);
    int GetSealUrl(const SGA_WCHAR* fileKey, int imgFlag);
    int CompressSeal(const SGA_WCHAR* orginSeal, const SGA_WCHAR* file, int color, int isUpload);
    int AddSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault, int type,
                int width, int height);
    int MakeTempSeal(const SGA_WCHAR* url, const SGA_WCHAR* file, const SGA_WCHAR* name, int isDefault, int type,
                     int width, int height);
    int ModifySeal(int sesealId);
    int DeleteSeal(int sesealId);
    int TemplateSeal(const SGA_WCHAR* email, const SGA_WCHAR* templateName, int isSave);

    // Seal-management server.
    int GetReserversInfo(const SGA_WCHAR* organCode, int curpage);
    int GetEncryptCert(const SGA_WCHAR* code, int type);
    int GetEncryptCertInit(int* handle);
    int GetEncryptCertUpdate(int handle, const SGA_WCHAR* code, int type);
    int GetEncryptCertFinish(int handle);
    int GetDefaultEncryptCert(const SGA_WCHAR* sn);
    int PriKeyDecrypt(const SGA_WCHAR* orgCode, int orgCodeType, const SGA_WCHAR* data);
    int UploadPrintCtrlInfo(const SGA_WCHAR* fileHash, const SGA_WCHAR* fileName, const SGA_WCHAR* printInfo);
    int GetPrintCount(const SGA_WCHAR* printId);
    int UpdatePrintInfo(const SGA_WCHAR* printId, int printCount);
    int UploadPrintCtrlLog(const SGA_WCHAR* logBody);

    // State shared with the operations and their answer steps.
    Settings& settings() { return settings_; }
    SessionState& session() { return session_; }
    ProjectState& project() { return project_; }
    const Settings& settings() const { return settings_; }
    const SessionState& session() const { return session_; }
    const ProjectState& project() const { return project_; }
    // MD5 of the equipment id and the token, in either order, for the last
    // session and device asked.
    DigestCache& equipTokenDigest() { return equipTokenDigest_; }
    DigestCache& tokenEquipDigest() { return tokenEquipDigest_; }

    // Answer steps that run on the delivery thread before the callback.
    void HandleDiscoveryAnswer(const char* body);
    void HandleLoginAnswer(const char* body);

private:
    CallbackRegistry callbacks_;
    Settings settings_;
    SessionState session_;
    ProjectState project_;
    DigestCache equipTokenDigest_;
    DigestCache tokenEquipDigest_;
    std::atomic<int> customEventNumber_{0};

    // Encryption-certificate list: open handle (0 or 1) and its entries.
    std::mutex certListMutex_;
    int certListHandle_ = 0;
    std::vector<std::pair<std::string, int>> certListEntries_;

    // The PS-conversion URL, rebuilt by every SGA_UploadPSConvDepFiles.
    std::mutex psConversionMutex_;
    std::string psConversionUrl_;
};

// The manager, constructed thread-safely on the first call. It is never
// destroyed: delivery threads may still report to it while the process exits, and the
// library itself is never unmapped (-z nodelete).
CNetMgr& Manager();

}  // namespace sga
