// SGA_Init: the project and the device identity, then the discovery request
// to the monitoring server; its answer step updates the endpoints.
#include <string>

#include "api/net_mgr.h"
#include "config/discovery.h"
#include "support/device_identity.h"
#include "support/form_value.h"
#include "support/text.h"
#include "transport/events.h"
#include "transport/http_transport.h"
#include "transport/request_task.h"

namespace sga {

namespace {

// The "channel" field names the kind of client: 1 for this desktop library.
constexpr int kDiscoveryChannel = 1;

}  // namespace

int CNetMgr::Init(const SGA_WCHAR* projectId, const SGA_WCHAR* projectSecret) {
    ProjectIdentity identity;
    identity.macText = ReadMacText();
    identity.equipId = EquipIdFromMac(identity.macText);
    identity.projectId = AnsiFrom(projectId);
    identity.projectSecret = AnsiFrom(projectSecret);
    project_.Set(identity);

    const int serverFlag = settings_.ServerFlag();
    if (serverFlag != 0) return serverFlag;

    const std::string url = DiscoveryUrl(settings_);
    settings_.NoteDiscoverySent(url);

    // Grows with its values, and a value cannot add or change a field.
    const std::string body = "project_id=" + EscapeFormValue(identity.projectId) +
                             "&project_secret=" + EscapeFormValue(identity.projectSecret) +
                             "&mac=" + EscapeFormValue(identity.macText) +
                             "&equipId=" + EscapeFormValue(identity.equipId) + "&os=&version=&wifilist=&channel=" +
                             std::to_string(kDiscoveryChannel);
    return HttpPost(this, kEventInit, url, body, kContentNone);
}

void CNetMgr::HandleDiscoveryAnswer(const char* body) { ApplyDiscoveryAnswer(settings_, body); }

}  // namespace sga
