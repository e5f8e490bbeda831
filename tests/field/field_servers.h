// The software of the stage, started for one run: the platform simulator
// (HTTP, and HTTPS for the CONNECT rows), nginx, haproxy and squid on
// loopback ports picked at start, written from the templates beside this
// file. Everything is stopped when the object goes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "field_platform.h"
#include "field_process.h"

namespace field {

struct Paths {
    std::string work;       // a private folder of the run
    std::string templates;  // where nginx.conf.in and the others are
    std::string sim;        // sga-sim
};

// A gateway or proxy as the rows name it.
struct Gateway {
    std::string name;  // "nginx-timeout", "haproxy-idle", "squid", ...
    std::string url;   // its base URL ("http://127.0.0.1:PORT")
    std::string log;   // its access log: "NAME METHOD PATH STATUS ..." per request
};

// The proxy's account: the rows use it, and a wrong password.
constexpr const char* kProxyUser = "field-agent";
constexpr const char* kProxyPassword = "Prx-right-7781";
constexpr const char* kWrongProxyPassword = "Prx-wrong-2318";

class Servers {
public:
    Servers() = default;
    ~Servers();
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    bool Start(const Paths& paths, std::string* error);
    void Stop();

    Platform& platform() { return platform_; }
    Platform& tlsPlatform() { return tlsPlatform_; }
    // Null for a name no template holds.
    const Gateway* Find(const std::string& name) const;
    // A port nothing listens on.
    int deadPort() const { return deadPort_; }

private:
    bool StartSimulator(const std::vector<std::string>& options, const std::string& name, Platform* platform,
                        std::string* error);
    bool FetchDiscovery(std::string* error);
    // Writes the template out with fresh ports and starts argv with it
    // until it listens (a few tries, for a port taken meanwhile). log is its
    // access log; logsToStdout when that is what it prints (haproxy).
    bool StartGateway(const std::string& templateName, const std::string& config,
                      const std::vector<std::string>& argv, const std::string& log, bool logsToStdout,
                      std::string* error);
    std::string Render(const std::string& text, std::map<std::string, int>* ports) const;
    bool Ready(const std::map<std::string, int>& ports, Process& process) const;

    Paths paths_;
    std::vector<std::unique_ptr<Process>> processes_;
    Platform platform_;
    Platform tlsPlatform_;
    std::string discovery_;  // the platform's own discovery answer
    int simPort_ = 0;
    int deadPort_ = 0;
    std::string squidDir_;
    std::map<std::string, Gateway> gateways_;
};

}  // namespace field
