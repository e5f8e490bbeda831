/*
 * libsga: client library of the electronic-signature platform.
 *
 * Every operation that talks to a server returns at once; the library runs
 * the request on its own event-loop thread, and the outcome reaches the result
 * callback registered with SGA_SetCallback on one of the library's delivery
 * threads, as (event number, error code, UTF-16 text). Texts are
 * NUL-terminated UTF-16 strings and may be null. A text handed to a callback
 * is valid only during the call. include/sga_exports.txt lists the exports.
 */
#ifndef SGA_H
#define SGA_H

/* Version of the library this header belongs to (the build checks it
   against the project's version). */
#define SGA_VERSION_MAJOR 1
#define SGA_VERSION_MINOR 0
#define SGA_VERSION_PATCH 0
#define SGA_VERSION_STRING "1.0.0"

#ifdef _WIN32
#include <wchar.h>
typedef wchar_t SGA_WCHAR; /* one UTF-16 code unit */
#ifdef __cplusplus
static_assert(sizeof(wchar_t) == 2, "SGA_WCHAR must be a 16-bit UTF-16 code unit");
#else
/* The array size is negative, and the header fails to compile, unless wchar_t has 16 bits. */
typedef char sga_wchar_is_16_bits[sizeof(wchar_t) == 2 ? 1 : -1];
#endif
#define SGA_CALL __stdcall
#ifdef SGA_BUILDING
#define SGA_API /* the module definition names the exports, undecorated */
#else
#define SGA_API __declspec(dllimport)
#endif
#else
#if defined(__cplusplus)
typedef char16_t SGA_WCHAR; /* one UTF-16 code unit */
#else
#include <stdint.h>
typedef uint_least16_t SGA_WCHAR; /* one UTF-16 code unit */
#endif
#define SGA_CALL
#define SGA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the exported functions. */
#define SGA_OK 0                 /* done, or request handed to the library */
#define SGA_FILE_EMPTY 1         /* SGA_SendFile: the file is empty */
#define SGA_FILE_UNREADABLE 2    /* SGA_SendFile: the file cannot be opened */
#define SGA_NO_SUCH_KIND 2300    /* unknown kind or handle, or empty certificate list */
#define SGA_BAD_JSON 2308        /* a JSON argument does not parse */
#define SGA_MISSING_ARGUMENT 5100 /* a required text is null or empty */

/* Event numbers: the first argument of a result callback, naming the operation
   whose outcome it is (the export that sends it in the comment). */
#define SGA_EVENT_INIT 1                          /* SGA_Init */
#define SGA_EVENT_LOGIN 2                         /* SGA_Login */
#define SGA_EVENT_LOGOUT 3                        /* SGA_Logout */
#define SGA_EVENT_GET_OTHER_USER_INFO 4           /* SGA_GetOtherUserInfo */
#define SGA_EVENT_GET_SELF_INFO 5                 /* SGA_GetSelfInfo */
#define SGA_EVENT_REPORT_SIGN_RESULT 6            /* SGA_ReportSignResult */
#define SGA_EVENT_GET_SEAL_LIST 7                 /* SGA_GetSealList */
#define SGA_EVENT_SEND_FILE 8                     /* SGA_SendFile */
#define SGA_EVENT_CONV2PDF 9                      /* SGA_Conv2PDF */
#define SGA_EVENT_SIGN_DOC_FOR_SEAL 10            /* SGA_SignDocForSeal */
#define SGA_EVENT_SIGN_HASH 11                    /* SGA_SignHash */
#define SGA_EVENT_SEND_SIGN_OK_EMAIL 12           /* SGA_SendSignOkEmail */
#define SGA_EVENT_VALIDATE_CODE 13                /* SGA_ValidateCode */
#define SGA_EVENT_ADD_RECEIVER 14                 /* SGA_AddReceiver */
#define SGA_EVENT_COMPRESS_SEAL 15                /* SGA_CompressSeal */
#define SGA_EVENT_ADD_SEAL 16                     /* SGA_AddSeal */
#define SGA_EVENT_DOWNLOAD_FILE 17                /* SGA_DownLoadFile */
#define SGA_EVENT_RANDOM 18                       /* SGA_Random */
#define SGA_EVENT_GET_DOWNLOAD_URL 19             /* SGA_GetDownLoadUrl */
#define SGA_EVENT_GET_DOC_LIST_BY_TYPE 20         /* SGA_GetDocListByType */
#define SGA_EVENT_GET_RESERVERS_INFO 21           /* SGA_GetReserversInfo */
#define SGA_EVENT_GET_ENCRYPT_CERT 22             /* SGA_GetEncryptCert */
#define SGA_EVENT_UPLOAD_PRINT_CTRL_INFO 23       /* SGA_UploadPrintCtrlInfo */
#define SGA_EVENT_GET_PRINT_COUNT 24              /* SGA_GetPrintCount */
#define SGA_EVENT_UPDATE_PRINT_INFO 25            /* SGA_UpdatePrintInfo */
#define SGA_EVENT_SEARCH_BY_NAME 26               /* SGA_SearchByname */
#define SGA_EVENT_MODIFY_SEAL 27                  /* SGA_ModifySeal */
#define SGA_EVENT_DELETE_SEAL 28                  /* SGA_DeleteSeal */
#define SGA_EVENT_TEMPLATE_SEAL 29                /* SGA_TemplateSeal */
#define SGA_EVENT_UPLOAD_FILE 30                  /* SGA_UpLoadFile */
#define SGA_EVENT_GET_SEAL_URL 31                 /* SGA_GetSealUrl */
#define SGA_EVENT_THIRD_PARTY_LOGIN 32            /* SGA_ThirdPartyLogin */
#define SGA_EVENT_GET_TOKEN_BY_CODE 33            /* SGA_GetTokenByCode */
#define SGA_EVENT_SEND_MOBILE_RANDOM 34           /* SGA_SendMobileRandom */
#define SGA_EVENT_GET_ENCRYPT_CERT_FINISH 35      /* SGA_GetEncryptCert_Finish */
#define SGA_EVENT_GET_DEFAULT_ENCRYPT_CERT 36     /* SGA_GetDefaultEncryptCert */
#define SGA_EVENT_MAKE_TEMP_SEAL 37               /* SGA_MakeTempSeal */
#define SGA_EVENT_UPLOAD_PS_CONV_DEP_FILES 38     /* SGA_UploadPSConvDepFiles */
#define SGA_EVENT_PRI_KEY_DECRYPT 39              /* SGA_PriKeyDecrypt */
#define SGA_EVENT_UPLOAD_PRINT_CTRL_LOG 40        /* SGA_UploadPrintCtrlLog */
#define SGA_EVENT_UPLOAD_PRINT_CTRL_INFO_BY_SN 41 /* SGA_UploadPrintCtrlInfo, print information with "printCtrlFlag": 1 */

/* The numbers SGA_SetCallbackEventID accepts for the next download or
   seal-image request, which then arrives under that number. */
#define SGA_EVENT_CUSTOM_FIRST 10001
#define SGA_EVENT_CUSTOM_LAST 99999

/* Outcome of a request: event number, 0 or the transport's code, and the answer text. */
typedef void(SGA_CALL *ResultCallback)(int eventNumber, int errorCode, const SGA_WCHAR *text);
/* Progress of a file transfer: expected and received bytes, bytes per second, kind (always 1). */
typedef void(SGA_CALL *DownloadProgressCallback)(double totalBytes, double receivedBytes,
                                                 double bytesPerSecond, int kind);

/* Registers callback (id written to *callbackId), selects *callbackId when callback is null, or unregisters it:
   calls of it running on other threads are then waited for, up to 2 s (not from inside a result callback). */
SGA_API int SGA_CALL SGA_SetCallback(ResultCallback callback, int *callbackId, int unregister, int window);
/* Sets a setting for this process: 1 sredirect_uri, 2 notify_uri, 3 InitUrl, 4 host:port, 5 LoginUrl, 6 seal-management host:port. */
SGA_API int SGA_CALL SGA_SetInitUrl(const SGA_WCHAR *value, int type);
/* Records the project credentials, computes the device identity and asks for the server addresses (event 1). */
SGA_API int SGA_CALL SGA_Init(const SGA_WCHAR *projectId, const SGA_WCHAR *projectSecret);
/* Logs in: loginType 1 certificate (userName is the Base64 DER certificate), 3 mobile, other account (event 2). */
SGA_API int SGA_CALL SGA_Login(const SGA_WCHAR *userName, const SGA_WCHAR *password, int loginType);
/* Clears the login flag and asks the server to delete the session token (event 3). */
SGA_API int SGA_CALL SGA_Logout(void);
/* Reads another user's information by e-mail address (event 4). */
SGA_API int SGA_CALL SGA_GetOtherUserInfo(const SGA_WCHAR *email);
/* Reads the logged-in user's account information (event 5). */
SGA_API int SGA_CALL SGA_GetSelfInfo(void);
/* Reports a signature made locally (event 6). */
SGA_API int SGA_CALL SGA_ReportSignResult(const SGA_WCHAR *timestamp, const SGA_WCHAR *docName,
                                          const SGA_WCHAR *docHash, const SGA_WCHAR *docContent,
                                          const SGA_WCHAR *signInfo, const SGA_WCHAR *certId,
                                          const SGA_WCHAR *sealId);
/* Lists the seals of a certificate, optionally one seal (event 7). */
SGA_API int SGA_CALL SGA_GetSealList(int useLoginCertificate, int sealId, const SGA_WCHAR *certSerial);
/* Uploads a document; 1 when the file is empty, 2 when it cannot be opened (event 8). */
SGA_API int SGA_CALL SGA_SendFile(const SGA_WCHAR *docName, const SGA_WCHAR *filePath, int docType,
                                  int isRealSign, const SGA_WCHAR *docComment);
/* Sends a document to the conversion server to be turned into PDF (event 9). */
SGA_API int SGA_CALL SGA_Conv2PDF(int reserved, const SGA_WCHAR *filePath, const SGA_WCHAR *docType);
/* Has the server sign a stored document with a seal at a place on a page (event 10). */
SGA_API int SGA_CALL SGA_SignDocForSeal(int docId, int sealId, int signType, const SGA_WCHAR *email,
                                        const SGA_WCHAR *signPwd, int posType, const SGA_WCHAR *posPage,
                                        double posX, double posY, const SGA_WCHAR *key);
/* Has the server sign a digest (event 11). */
SGA_API int SGA_CALL SGA_SignHash(const SGA_WCHAR *hash, const SGA_WCHAR *signPwd);
/* Has the server mail the completed-signing notice of a document (event 12). */
SGA_API int SGA_CALL SGA_SendSignOkEmail(int docId);
/* Checks a verification code received by e-mail or text message (event 13). */
SGA_API int SGA_CALL SGA_ValidateCode(const SGA_WCHAR *email, const SGA_WCHAR *mobile, const SGA_WCHAR *code);
/* Adds a recipient to a document (event 14). */
SGA_API int SGA_CALL SGA_AddReceiver(int docId, const SGA_WCHAR *email, int type, int isSendMsg);
/* Asks for the compressed form of a seal image (event 15). */
SGA_API int SGA_CALL SGA_CompressSeal(const SGA_WCHAR *orginSeal, const SGA_WCHAR *file, int color, int isUpload);
/* Saves a seal image to the account (event 16). */
SGA_API int SGA_CALL SGA_AddSeal(const SGA_WCHAR *url, const SGA_WCHAR *file, const SGA_WCHAR *name,
                                 int isDefault, int type, int width, int height);
/* Downloads url into localFile (event 17, or the custom event number). */
SGA_API int SGA_CALL SGA_DownLoadFile(const SGA_WCHAR *url, const SGA_WCHAR *localFile);
/* Asks for a verification code for a mobile number (event 18). */
SGA_API int SGA_CALL SGA_Random(const SGA_WCHAR *mobile);
/* Asks for the download address of a document (event 19). */
SGA_API int SGA_CALL SGA_GetDownLoadUrl(int docId, const SGA_WCHAR *email);
/* Asks for one page of the user's documents of a type (event 20). */
SGA_API int SGA_CALL SGA_GetDocListByType(int type, int pageSize, int startIndex, const SGA_WCHAR *docName, int docId);
/* Lists the accounts of an organisation, one page at a time (event 21). */
SGA_API int SGA_CALL SGA_GetReserversInfo(const SGA_WCHAR *organCode, int curpage);
/* Asks for the encryption certificate of one receiver (event 22). */
SGA_API int SGA_CALL SGA_GetEncryptCert(const SGA_WCHAR *code, int type);
/* Registers print-control information for a file (event 23, or 41 for a count bound to a serial number). */
SGA_API int SGA_CALL SGA_UploadPrintCtrlInfo(const SGA_WCHAR *fileHash, const SGA_WCHAR *fileName,
                                             const SGA_WCHAR *printInfo);
/* Asks for the print count of a print id (event 24). */
SGA_API int SGA_CALL SGA_GetPrintCount(const SGA_WCHAR *printId);
/* Sets the print count of a print id (event 25). */
SGA_API int SGA_CALL SGA_UpdatePrintInfo(const SGA_WCHAR *printId, int printCount);
/* Searches organisations and persons by name (event 26). */
SGA_API int SGA_CALL SGA_SearchByname(const SGA_WCHAR *name);
/* Makes a seal the account's default seal (event 27). */
SGA_API int SGA_CALL SGA_ModifySeal(int sesealId);
/* Deletes a seal (event 28). */
SGA_API int SGA_CALL SGA_DeleteSeal(int sesealId);
/* Has the server make a seal from a template (event 29). */
SGA_API int SGA_CALL SGA_TemplateSeal(const SGA_WCHAR *email, const SGA_WCHAR *templateName, int isSave);
/* Uploads a file to url under the part name fieldName ("file" when empty) (event 30). */
SGA_API int SGA_CALL SGA_UpLoadFile(const SGA_WCHAR *url, const SGA_WCHAR *filePath, const SGA_WCHAR *fieldName,
                                    const SGA_WCHAR *extraParam);
/* Asks for the download address of a seal image (event 31, or the custom event number). */
SGA_API int SGA_CALL SGA_GetSealUrl(const SGA_WCHAR *fileKey, int imgFlag);
/* Logs in on behalf of another application (event 32). */
SGA_API int SGA_CALL SGA_ThirdPartyLogin(const SGA_WCHAR *appKey);
/* Exchanges an authorization code for a session token (event 33). */
SGA_API int SGA_CALL SGA_GetTokenByCode(const SGA_WCHAR *code);
/* Asks the server to send a verification code to a mobile number (event 34). */
SGA_API int SGA_CALL SGA_SendMobileRandom(const SGA_WCHAR *mobile, int noSend, int isRegist);
/* Opens an empty encryption-certificate list; writes its handle (1) to *handle. */
SGA_API int SGA_CALL SGA_GetEncryptCert_Init(int *handle);
/* Adds a receiver to the open list; 5100 for an empty code, 2300 for no open list or a wrong handle. */
SGA_API int SGA_CALL SGA_GetEncryptCert_Update(int handle, const SGA_WCHAR *code, int type);
/* Asks for the certificates of the listed receivers and closes the list; 2300 when nothing to send (event 35). */
SGA_API int SGA_CALL SGA_GetEncryptCert_Finish(int handle);
/* Asks for the default encryption certificate of a signing certificate, the login's by default (event 36). */
SGA_API int SGA_CALL SGA_GetDefaultEncryptCert(const SGA_WCHAR *sn);
/* Has the server make a temporary seal (event 37). */
SGA_API int SGA_CALL SGA_MakeTempSeal(const SGA_WCHAR *url, const SGA_WCHAR *file, const SGA_WCHAR *name,
                                      int isDefault, int type, int width, int height);
/* Uploads the resource files of a PostScript conversion; 5100 or 2308 on bad arguments (event 38). */
SGA_API int SGA_CALL SGA_UploadPSConvDepFiles(const SGA_WCHAR *jsonText, const SGA_WCHAR *baseDir);
/* Has the server decrypt data with an organisation's private key; 5100 on empty arguments (event 39). */
SGA_API int SGA_CALL SGA_PriKeyDecrypt(const SGA_WCHAR *orgCode, int orgCodeType, const SGA_WCHAR *data);
/* Uploads a print-control log record given as JSON text; 5100 when empty (event 40). */
SGA_API int SGA_CALL SGA_UploadPrintCtrlLog(const SGA_WCHAR *logBody);
/* Returns the login flag, 1 or 0. */
SGA_API int SGA_CALL SGA_IsLogin(void);
/* Sets the custom event number (10001 to 99999, otherwise 0) for the next download or seal-image request. */
SGA_API int SGA_CALL SGA_SetCallbackEventID(int eventNumber);
/* Registers the file-transfer progress callback; null is ignored. */
SGA_API void SGA_CALL SGA_setDownCallBack(DownloadProgressCallback callback);
/* Sets the stop request to the low eight bits of stop; returns stop. */
SGA_API int SGA_CALL SGA_StopDown(int stop);

#ifdef __cplusplus
}
#endif

#endif /* SGA_H */
