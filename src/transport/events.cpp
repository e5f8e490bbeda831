#include "transport/events.h"

#include <cstddef>

namespace sga {

namespace {

constexpr EventInfo kEvents[] = {
    {kEventInit, "SGA_Init", false, AnswerStep::Discovery},
    {kEventLogin, "SGA_Login", false, AnswerStep::Login},
    {kEventLogout, "SGA_Logout", false, AnswerStep::None},
    {kEventGetOtherUserInfo, "SGA_GetOtherUserInfo", false, AnswerStep::None},
    {kEventGetSelfInfo, "SGA_GetSelfInfo", false, AnswerStep::None},
    {kEventReportSignResult, "SGA_ReportSignResult", false, AnswerStep::None},
    {kEventGetSealList, "SGA_GetSealList", false, AnswerStep::None},
    {kEventSendFile, "SGA_SendFile", true, AnswerStep::None},
    {kEventConv2Pdf, "SGA_Conv2PDF", true, AnswerStep::None},
    {kEventSignDocForSeal, "SGA_SignDocForSeal", false, AnswerStep::None},
    {kEventSignHash, "SGA_SignHash", false, AnswerStep::None},
    {kEventSendSignOkEmail, "SGA_SendSignOkEmail", false, AnswerStep::None},
    {kEventValidateCode, "SGA_ValidateCode", false, AnswerStep::None},
    {kEventAddReceiver, "SGA_AddReceiver", false, AnswerStep::None},
    {kEventCompressSeal, "SGA_CompressSeal", false, AnswerStep::None},
    {kEventAddSeal, "SGA_AddSeal", false, AnswerStep::None},
    {kEventDownLoadFile, "SGA_DownLoadFile", true, AnswerStep::DownloadResult},
    {kEventRandom, "SGA_Random", false, AnswerStep::None},
    {kEventGetDownLoadUrl, "SGA_GetDownLoadUrl", false, AnswerStep::None},
    {kEventGetDocListByType, "SGA_GetDocListByType", false, AnswerStep::None},
    {kEventGetReserversInfo, "SGA_GetReserversInfo", false, AnswerStep::None},
    {kEventGetEncryptCert, "SGA_GetEncryptCert", false, AnswerStep::None},
    {kEventUploadPrintCtrlInfo, "SGA_UploadPrintCtrlInfo", false, AnswerStep::None},
    {kEventGetPrintCount, "SGA_GetPrintCount", false, AnswerStep::None},
    {kEventUpdatePrintInfo, "SGA_UpdatePrintInfo", false, AnswerStep::None},
    {kEventSearchByname, "SGA_SearchByname", false, AnswerStep::None},
    {kEventModifySeal, "SGA_ModifySeal", false, AnswerStep::None},
    {kEventDeleteSeal, "SGA_DeleteSeal", false, AnswerStep::None},
    {kEventTemplateSeal, "SGA_TemplateSeal", false, AnswerStep::None},
    {kEventUpLoadFile, "SGA_UpLoadFile", true, AnswerStep::None},
    {kEventGetSealUrl, "SGA_GetSealUrl", false, AnswerStep::None},
    {kEventThirdPartyLogin, "SGA_ThirdPartyLogin", false, AnswerStep::Login},
    {kEventGetTokenByCode, "SGA_GetTokenByCode", false, AnswerStep::Login},
    {kEventSendMobileRandom, "SGA_SendMobileRandom", false, AnswerStep::None},
    {kEventGetEncryptCertFinish, "SGA_GetEncryptCert_Finish", false, AnswerStep::None},
    {kEventGetDefaultEncryptCert, "SGA_GetDefaultEncryptCert", false, AnswerStep::None},
    {kEventMakeTempSeal, "SGA_MakeTempSeal", false, AnswerStep::None},
    // The PostScript resources are files too: watched and stoppable like the
    // other uploads.
    {kEventUploadPsConvDepFiles, "SGA_UploadPSConvDepFiles", true, AnswerStep::None},
    {kEventPriKeyDecrypt, "SGA_PriKeyDecrypt", false, AnswerStep::None},
    {kEventUploadPrintCtrlLog, "SGA_UploadPrintCtrlLog", false, AnswerStep::None},
    {kEventUploadPrintCtrlInfoBySn, "SGA_UploadPrintCtrlInfo", false, AnswerStep::None},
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

AnswerStep AnswerStepOf(int number) {
    const EventInfo* info = FindEvent(number);
    return info != nullptr ? info->step : AnswerStep::None;
}

}  // namespace sga
