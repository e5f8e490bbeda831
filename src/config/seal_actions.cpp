#include "config/seal_actions.h"

namespace sga {

namespace {

struct SealAction {
    int eventNumber;
    const char* path;
};

constexpr SealAction kSealActions[] = {
    {21, "account!getAccounts"},      {22, "account!getExchangeCerts"},    {23, "print!savePrint"},
    {24, "print!getPrintCount"},      {25, "print!updatePrint"},           {26, "account!selectOrgOrPerByName"},
    {35, "account!getCerts"},         {36, "account!getDefaultExCert"},    {39, "account!decryptionByOrgCode"},
    {40, "account!uploadRequestLog"}, {41, "print!savePrintBySn"},
};

}  // namespace

const char* SealManageAction(int eventNumber) {
    for (const auto& action : kSealActions) {
        if (action.eventNumber == eventNumber) return action.path;
    }
    return "";
}

}  // namespace sga
