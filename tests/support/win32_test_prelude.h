// Windows test builds only (force-included): the tests hold their texts as
// char16_t, the library's exports take SGA_WCHAR (wchar_t, the same UTF-16
// code units). These overloads take char16_t texts and pass them on; a null
// argument still picks the export itself, so no call is ambiguous.
#pragma once

#ifdef __cplusplus
#include <cstdlib>
#include <string>

#include "sga.h"

struct Utf16Arg {
    Utf16Arg(const char16_t* t) : text(reinterpret_cast<const SGA_WCHAR*>(t)) {}
    const SGA_WCHAR* text;
};

inline int SGA_SetInitUrl(Utf16Arg value, int type) { return SGA_SetInitUrl(value.text, type); }
inline int SGA_Init(Utf16Arg projectId, Utf16Arg projectSecret) { return SGA_Init(projectId.text, projectSecret.text); }
inline int SGA_Login(Utf16Arg userName, Utf16Arg password, int loginType) { return SGA_Login(userName.text, password.text, loginType); }
inline int SGA_GetOtherUserInfo(Utf16Arg email) { return SGA_GetOtherUserInfo(email.text); }
inline int SGA_ReportSignResult(Utf16Arg timestamp, Utf16Arg docName, Utf16Arg docHash, Utf16Arg docContent, Utf16Arg signInfo, Utf16Arg certId, Utf16Arg sealId) { return SGA_ReportSignResult(timestamp.text, docName.text, docHash.text, docContent.text, signInfo.text, certId.text, sealId.text); }
inline int SGA_GetSealList(int useLoginCertificate, int sealId, Utf16Arg certSerial) { return SGA_GetSealList(useLoginCertificate, sealId, certSerial.text); }
inline int SGA_SendFile(Utf16Arg docName, Utf16Arg filePath, int docType, int isRealSign, Utf16Arg docComment) { return SGA_SendFile(docName.text, filePath.text, docType, isRealSign, docComment.text); }
inline int SGA_Conv2PDF(int reserved, Utf16Arg filePath, Utf16Arg docType) { return SGA_Conv2PDF(reserved, filePath.text, docType.text); }
inline int SGA_SignDocForSeal(int docId, int sealId, int signType, Utf16Arg email, Utf16Arg signPwd, int posType, Utf16Arg posPage, double posX, double posY, Utf16Arg key) { return SGA_SignDocForSeal(docId, sealId, signType, email.text, signPwd.text, posType, posPage.text, posX, posY, key.text); }
inline int SGA_SignHash(Utf16Arg hash, Utf16Arg signPwd) { return SGA_SignHash(hash.text, signPwd.text); }
inline int SGA_ValidateCode(Utf16Arg email, Utf16Arg mobile, Utf16Arg code) { return SGA_ValidateCode(email.text, mobile.text, code.text); }
inline int SGA_AddReceiver(int docId, Utf16Arg email, int type, int isSendMsg) { return SGA_AddReceiver(docId, email.text, type, isSendMsg); }
inline int SGA_CompressSeal(Utf16Arg orginSeal, Utf16Arg file, int color, int isUpload) { return SGA_CompressSeal(orginSeal.text, file.text, color, isUpload); }
inline int SGA_AddSeal(Utf16Arg url, Utf16Arg file, Utf16Arg name, int isDefault, int type, int width, int height) { return SGA_AddSeal(url.text, file.text, name.text, isDefault, type, width, height); }
inline int SGA_DownLoadFile(Utf16Arg url, Utf16Arg localFile) { return SGA_DownLoadFile(url.text, localFile.text); }
inline int SGA_Random(Utf16Arg mobile) { return SGA_Random(mobile.text); }
inline int SGA_GetDownLoadUrl(int docId, Utf16Arg email) { return SGA_GetDownLoadUrl(docId, email.text); }
inline int SGA_GetDocListByType(int type, int pageSize, int startIndex, Utf16Arg docName, int docId) { return SGA_GetDocListByType(type, pageSize, startIndex, docName.text, docId); }
inline int SGA_GetReserversInfo(Utf16Arg organCode, int curpage) { return SGA_GetReserversInfo(organCode.text, curpage); }
inline int SGA_GetEncryptCert(Utf16Arg code, int type) { return SGA_GetEncryptCert(code.text, type); }
inline int SGA_UploadPrintCtrlInfo(Utf16Arg fileHash, Utf16Arg fileName, Utf16Arg printInfo) { return SGA_UploadPrintCtrlInfo(fileHash.text, fileName.text, printInfo.text); }
inline int SGA_GetPrintCount(Utf16Arg printId) { return SGA_GetPrintCount(printId.text); }
inline int SGA_UpdatePrintInfo(Utf16Arg printId, int printCount) { return SGA_UpdatePrintInfo(printId.text, printCount); }
inline int SGA_SearchByname(Utf16Arg name) { return SGA_SearchByname(name.text); }
inline int SGA_TemplateSeal(Utf16Arg email, Utf16Arg templateName, int isSave) { return SGA_TemplateSeal(email.text, templateName.text, isSave); }
inline int SGA_UpLoadFile(Utf16Arg url, Utf16Arg filePath, Utf16Arg fieldName, Utf16Arg extraParam) { return SGA_UpLoadFile(url.text, filePath.text, fieldName.text, extraParam.text); }
inline int SGA_GetSealUrl(Utf16Arg fileKey, int imgFlag) { return SGA_GetSealUrl(fileKey.text, imgFlag); }
inline int SGA_ThirdPartyLogin(Utf16Arg appKey) { return SGA_ThirdPartyLogin(appKey.text); }
inline int SGA_GetTokenByCode(Utf16Arg code) { return SGA_GetTokenByCode(code.text); }
inline int SGA_SendMobileRandom(Utf16Arg mobile, int noSend, int isRegist) { return SGA_SendMobileRandom(mobile.text, noSend, isRegist); }
inline int SGA_GetEncryptCert_Update(int handle, Utf16Arg code, int type) { return SGA_GetEncryptCert_Update(handle, code.text, type); }
inline int SGA_GetDefaultEncryptCert(Utf16Arg sn) { return SGA_GetDefaultEncryptCert(sn.text); }
inline int SGA_MakeTempSeal(Utf16Arg url, Utf16Arg file, Utf16Arg name, int isDefault, int type, int width, int height) { return SGA_MakeTempSeal(url.text, file.text, name.text, isDefault, type, width, height); }
inline int SGA_UploadPSConvDepFiles(Utf16Arg jsonText, Utf16Arg baseDir) { return SGA_UploadPSConvDepFiles(jsonText.text, baseDir.text); }
inline int SGA_PriKeyDecrypt(Utf16Arg orgCode, int orgCodeType, Utf16Arg data) { return SGA_PriKeyDecrypt(orgCode.text, orgCodeType, data.text); }
inline int SGA_UploadPrintCtrlLog(Utf16Arg logBody) { return SGA_UploadPrintCtrlLog(logBody.text); }

// The POSIX environment calls the tests make.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
