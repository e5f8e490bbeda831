// The events: the number that names an operation to the application, the
// export that starts it, whether its transfer is a file transfer (watched by
// the progress function and the stop request, no overall time limit), and the
// step that reads a successful answer before the callback runs. The exports,
// the transport and delivery all read this one table.
#pragma once

namespace sga {

enum class AnswerStep {
    None,
    Discovery,       // the discovery answer updates the endpoint table and the INI file
    Login,           // the login answer stores the session token and the login flag
    DownloadResult,  // the local file name becomes the download result object
};

enum Event : int {
    kEventInit = 1,
    kEventLogin = 2,
    kEventLogout = 3,
    kEventGetOtherUserInfo = 4,
    kEventGetSelfInfo = 5,
    kEventReportSignResult = 6,
    kEventGetSealList = 7,
    kEventSendFile = 8,
    kEventConv2Pdf = 9,
    kEventSignDocForSeal = 10,
    kEventSignHash = 11,
    kEventSendSignOkEmail = 12,
    kEventValidateCode = 13,
    kEventAddReceiver = 14,
    kEventCompressSeal = 15,
    kEventAddSeal = 16,
    kEventDownLoadFile = 17,
    kEventRandom = 18,
    kEventGetDownLoadUrl = 19,
    kEventGetDocListByType = 20,
    kEventGetReserversInfo = 21,
    kEventGetEncryptCert = 22,
    kEventUploadPrintCtrlInfo = 23,
    kEventGetPrintCount = 24,
    kEventUpdatePrintInfo = 25,
    kEventSearchByname = 26,
    kEventModifySeal = 27,
    kEventDeleteSeal = 28,
    kEventTemplateSeal = 29,
    kEventUpLoadFile = 30,
    kEventGetSealUrl = 31,
    kEventThirdPartyLogin = 32,
    kEventGetTokenByCode = 33,
    kEventSendMobileRandom = 34,
    kEventGetEncryptCertFinish = 35,
    kEventGetDefaultEncryptCert = 36,
    kEventMakeTempSeal = 37,
    kEventUploadPsConvDepFiles = 38,
    kEventPriKeyDecrypt = 39,
    kEventUploadPrintCtrlLog = 40,
    kEventUploadPrintCtrlInfoBySn = 41,  // print information carrying printCtrlFlag 1
};

// What a request does to the platform: a read may be sent again, a write
// reaches the platform at most once.
enum class Effect { Read, Write };

struct EventInfo {
    int number;
    const char* name;  // the export that sends it
    bool fileTransfer;
    AnswerStep step;
    Effect effect;
};

// The entry of one of the library's own events; null for any other number
// (a custom number of the application among them).
const EventInfo* FindEvent(int number);
bool IsFileTransfer(int number);
// Reads: the library's read events and the application's custom numbers
// (a download or a seal image). Any other number is a write.
bool IsRead(int number);
AnswerStep AnswerStepOf(int number);

// The numbers the application may set for one download or seal-image request.
constexpr int kFirstCustomEvent = 10001;
constexpr int kLastCustomEvent = 99999;
constexpr bool IsCustomEvent(int number) { return number >= kFirstCustomEvent && number <= kLastCustomEvent; }

}  // namespace sga
