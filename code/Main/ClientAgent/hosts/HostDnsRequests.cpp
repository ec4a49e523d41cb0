#include "hosts/HostDnsRequests.h"

#include "client_agent.pb.h"
#include "hosts/HostRecordCheck.h"
#include "hosts/HostsFileText.h"

#include <stdexcept>
#include <utility>

namespace quilox {

HostDnsRequests::HostDnsRequests(HostDnsHandler& handler, std::function<void()> applied,
                                 std::function<void()> removed)
    : handler_(handler), applied_(std::move(applied)), removed_(std::move(removed)) {}

void HostDnsRequests::checkZoneNumber(std::uint32_t zone) {
    if (zone >= HostsFileText::DEFAULTS_ZONE) {
        throw std::invalid_argument("Invalid zone number " + std::to_string(std::uint64_t(zone) + 1));
    }
}

void HostDnsRequests::applyHostDns(const client_agent_messages::setDnsRequest& request) {
    const std::uint32_t zone = request.zone_number();
    checkZoneNumber(zone);
    writeLogLine(spdlog::level::debug, Loggable::format("Start reading received %s DNS records...", "Host"));
    std::vector<DNS> records;
    records.reserve(static_cast<std::size_t>(request.dns_records_size()));
    for (const auto& received : request.dns_records()) {
        DNS record(received.name(), received.ip());
        HostRecordCheck::check(record, zone);
        writeLogLine(spdlog::level::debug, Loggable::format("Read DNS value for zone[%s]: %s", std::uint64_t(zone) + 1,
                                                 record.toString()));
        records.push_back(std::move(record));
    }
    writeLogLine(spdlog::level::debug, Loggable::format("Read received %s DNS records complete.", "Host"));
    handler_.setDns(records, zone);
    writeLogLine(spdlog::level::info, Loggable::format("%s DNS is applied successfully for zone %s.", "Host", zone));
    if (applied_) {
        applied_();
    }
}

void HostDnsRequests::removeHostDns(const client_agent_messages::removeDnsRequest& request) {
    const std::uint32_t zone = request.zone_number();
    checkZoneNumber(zone);
    handler_.removeDns(zone);
    writeLogLine(spdlog::level::info, Loggable::format("%s DNS is removed successfully for zone %s.", "Host", zone));
    if (removed_) {
        removed_();
    }
}

}  // namespace quilox
