#include "operations/seal_actions.h"

#include "transport/events.h"

namespace sga {

namespace {

struct SealAction {
    int eventNumber;
    const char* path;
};

constexpr SealAction kSealActions[] = {
    {kEventGetReserversInfo, "account!getAccounts"},
    {kEventGetEncryptCert, "account!getExchangeCerts"},
    {kEventUploadPrintCtrlInfo, "print!savePrint"},
    {kEventGetPrintCount, "print!getPrintCount"},
    {kEventUpdatePrintInfo, "print!updatePrint"},
    {kEventSearchByname, "account!selectOrgOrPerByName"},
    {kEventGetEncryptCertFinish, "account!getCerts"},
    {kEventGetDefaultEncryptCert, "account!getDefaultExCert"},
    {kEventPriKeyDecrypt, "account!decryptionByOrgCode"},
    {kEventUploadPrintCtrlLog, "account!uploadRequestLog"},
    {kEventUploadPrintCtrlInfoBySn, "print!savePrintBySn"},
};

}  // namespace

const char* SealManageAction(int eventNumber) {
    for (const auto& action : kSealActions) {
        if (action.eventNumber == eventNumber) return action.path;
    }
    return "";
}

}  // namespace sga
