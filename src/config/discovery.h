// The discovery protocol of the monitoring server: where SGA_Init asks, and
// how its answer changes the endpoint table and the INI file.
#pragma once

#include <string>

#include "config/settings.h"

namespace sga {

// The discovery URL: the built-in monitoring server when InitUrl is empty, an
// InitUrl that already names "getAPIInfo" as it is, otherwise InitUrl followed
// by the discovery path.
std::string DiscoveryUrl(const Settings& settings);
// The same from the InitUrl setting and the built-in monitoring host.
std::string DiscoveryUrlFor(const std::string& initUrl, const std::string& monitorHost);

// Stores every non-empty discovered value of an answer object in the
// settings and the INI file, as values of the discovery URL last sent to;
// any other answer changes nothing.
void ApplyDiscoveryAnswer(Settings& settings, const char* body);

}  // namespace sga
