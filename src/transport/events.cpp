#include "transport/events.h"

#include <cstddef>

namespace sga {

namespace {

// Reads ask the platform for something and change nothing there: sending
// one twice does no harm. Every other request is a write: it changes the
// platform's state or sends a message (logins and token exchange, which
// make sessions and spend one-time codes; signing, reports, mails and
// receivers; seal maintenance, compressing with an upload and templates;
// print records and logs; verification codes, sent or checked; decryption,
// which the platform records). Uploads are writes with one attempt anyway.
constexpr EventInfo kEvents[] = {
    {kEventInit, "SGA_Init", false, AnswerStep::Discovery, Effect::Read},
    {kEventLogin, "SGA_Login", false, AnswerStep::Login, Effect::Write},
    {kEventLogout, "SGA_Logout", false, AnswerStep::None, Effect::Write},
    {kEventGetOtherUserInfo, "SGA_GetOtherUserInfo", false, AnswerStep::None, Effect::Read},
    {kEventGetSelfInfo, "SGA_GetSelfInfo", false, AnswerStep::None, Effect::Read},
    {kEventReportSignResult, "SGA_ReportSignResult", false, AnswerStep::None, Effect::Write},
    {kEventGetSealList, "SGA_GetSealList", false, AnswerStep::None, Effect::Read},
    {kEventSendFile, "SGA_SendFile", true, AnswerStep::None, Effect::Write},
    {kEventConv2Pdf, "SGA_Conv2PDF", true, AnswerStep::None, Effect::Write},
    {kEventSignDocForSeal, "SGA_SignDocForSeal", false, AnswerStep::None, Effect::Write},
    {kEventSignHash, "SGA_SignHash", false, AnswerStep::None, Effect::Write},
    {kEventSendSignOkEmail, "SGA_SendSignOkEmail", false, AnswerStep::None, Effect::Write},
    {kEventValidateCode, "SGA_ValidateCode", false, AnswerStep::None, Effect::Write},
    {kEventAddReceiver, "SGA_AddReceiver", false, AnswerStep::None, Effect::Write},
    {kEventCompressSeal, "SGA_CompressSeal", false, AnswerStep::None, Effect::Write},
    {kEventAddSeal, "SGA_AddSeal", false, AnswerStep::None, Effect::Write},
    {kEventDownLoadFile, "SGA_DownLoadFile", true, AnswerStep::DownloadResult, Effect::Read},
    {kEventRandom, "SGA_Random", false, AnswerStep::None, Effect::Write},
    {kEventGetDownLoadUrl, "SGA_GetDownLoadUrl", false, AnswerStep::None, Effect::Read},
    {kEventGetDocListByType, "SGA_GetDocListByType", false, AnswerStep::None, Effect::Read},
    {kEventGetReserversInfo, "SGA_GetReserversInfo", false, AnswerStep::None, Effect::Read},
    {kEventGetEncryptCert, "SGA_GetEncryptCert", false, AnswerStep::None, Effect::Read},
    {kEventUploadPrintCtrlInfo, "SGA_UploadPrintCtrlInfo", false, AnswerStep::None, Effect::Write},
    {kEventGetPrintCount, "SGA_GetPrintCount", false, AnswerStep::None, Effect::Read},
    {kEventUpdatePrintInfo, "SGA_UpdatePrintInfo", false, AnswerStep::None, Effect::Write},
    {kEventSearchByname, "SGA_SearchByname", false, AnswerStep::None, Effect::Read},
    {kEventModifySeal, "SGA_ModifySeal", false, AnswerStep::None, Effect::Write},
    {kEventDeleteSeal, "SGA_DeleteSeal", false, AnswerStep::None, Effect::Write},
    {kEventTemplateSeal, "SGA_TemplateSeal", false, AnswerStep::None, Effect::Write},
    {kEventUpLoadFile, "SGA_UpLoadFile", true, AnswerStep::None, Effect::Write},
    {kEventGetSealUrl, "SGA_GetSealUrl", false, AnswerStep::None, Effect::Read},
    {kEventThirdPartyLogin, "SGA_ThirdPartyLogin", false, AnswerStep::Login, Effect::Write},
    {kEventGetTokenByCode, "SGA_GetTokenByCode", false, AnswerStep::Login, Effect::Write},
    {kEventSendMobileRandom, "SGA_SendMobileRandom", false, AnswerStep::None, Effect::Write},
    {kEventGetEncryptCertFinish, "SGA_GetEncryptCert_Finish", false, AnswerStep::None, Effect::Read},
    {kEventGetDefaultEncryptCert, "SGA_GetDefaultEncryptCert", false, AnswerStep::None, Effect::Read},
    {kEventMakeTempSeal, "SGA_MakeTempSeal", false, AnswerStep::None, Effect::Write},
    // The PostScript resources are files too: watched and stoppable like the
    // other uploads.
    {kEventUploadPsConvDepFiles, "SGA_UploadPSConvDepFiles", true, AnswerStep::None, Effect::Write},
    {kEventPriKeyDecrypt, "SGA_PriKeyDecrypt", false, AnswerStep::None, Effect::Write},
    {kEventUploadPrintCtrlLog, "SGA_UploadPrintCtrlLog", false, AnswerStep::None, Effect::Write},
    {kEventUploadPrintCtrlInfoBySn, "SGA_UploadPrintCtrlInfo", false, AnswerStep::None, Effect::Write},
};

constexpr std::size_t kEventCount = sizeof kEvents / sizeof kEvents[0];

// The table is indexed by number - 1; a gap or a misplaced row would make a
// lookup answer for the wrong operation.
constexpr bool InNumberOrder() {
    for (std::size_t i = 0; i < kEventCount; ++i) {
        if (kEvents[i].number != static_cast<int>(i) + 1) return false;
    }
    return true;
}
static_assert(InNumberOrder(), "the event table lists the numbers 1, 2, 3, ... in order");

}  // namespace

const EventInfo* FindEvent(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > kEventCount) return nullptr;
    return &kEvents[number - 1];
}

bool IsFileTransfer(int number) {
    const EventInfo* info = FindEvent(number);
    return info != nullptr && info->fileTransfer;
}

bool IsRead(int number) {
    // The application's own numbers name a download or a seal image.
    if (IsCustomEvent(number)) return true;
    const EventInfo* info = FindEvent(number);
    return info != nullptr && info->effect == Effect::Read;
}

AnswerStep AnswerStepOf(int number) {
    const EventInfo* info = FindEvent(number);
    return info != nullptr ? info->step : AnswerStep::None;
}

}  // namespace sga
