#pragma once

#include "Config/Loggable.h"
#include "hosts/HostDnsHandler.h"

#include <functional>

namespace quilox {
namespace client_agent_messages {
class setDnsRequest;
class removeDnsRequest;
}  // namespace client_agent_messages

// The two host-record requests of the client: checks, the rewrite, and the client
// watcher's start and stop around them.
class HostDnsRequests : public Loggable {
public:
    HostDnsRequests(HostDnsHandler& handler, std::function<void()> applied, std::function<void()> removed);

    // Throws std::invalid_argument "Invalid zone number " + (zone + 1) for a zone above 254
    // (255 holds the machine's own records).
    static void checkZoneNumber(std::uint32_t zone);

    // Throws std::invalid_argument for a bad zone or record (nothing changes) and
    // std::runtime_error when the hosts file cannot be read or written.
    void applyHostDns(const client_agent_messages::setDnsRequest& request);
    void removeHostDns(const client_agent_messages::removeDnsRequest& request);

private:
    HostDnsHandler& handler_;
    std::function<void()> applied_;
    std::function<void()> removed_;
};

}  // namespace quilox
