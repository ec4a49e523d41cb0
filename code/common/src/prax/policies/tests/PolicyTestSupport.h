// Fixtures of the policy tests, fuzzer and benchmark: a host of the policy lists, the
// "policies" log captured, entries and packets.
#pragma once

#include "policies/PolicyHost.h"
#include "policies/PolicyLists.h"
#include "policies/SpadLine.h"

#include <arpa/inet.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace policytest {

inline uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Numeric form of an address, as policy items carry it.
inline uint32_t numeric(const char* text) {
    return ntohl(ip(text));
}

// Queries are answered from the public fields, which a test may change between calls; calls with
// an effect are recorded in the counter or, in call order, in the vectors. The port and the host
// addresses are held in network order, so a test that replaces them must convert with htons and
// ip.
struct FakeHost : IPolicyHost {
    uint32_t workers = 2;
    uint16_t port = htons(999);
    std::vector<uint32_t> hosts{ip("192.168.1.10"), ip("172.16.0.5")};
    AddPolicyLogType logType = AddPolicyLogType::Full;
    int stateChanges = 0;
    std::vector<uint32_t> probes;
    std::vector<std::tuple<bool, uint32_t, uint32_t>> releases;
    std::vector<GSPADItem> items;
    std::optional<PredefinedPolicyKeyBytes> key;

    uint32_t workerCount() const override { return workers; }
    uint16_t tunnelPort() const override { return port; }
    const std::vector<uint32_t>& hostAddresses() const override { return hosts; }
    AddPolicyLogType addPolicyLogType() const override { return logType; }
    void countStateChange() override { ++stateChanges; }
    void routeRequest(uint32_t destination) override { probes.push_back(destination); }
    void releaseUserAddresses(bool release, uint32_t second, uint32_t address) override {
        releases.emplace_back(release, second, address);
    }
    // Assignment replaces whatever the caller's vector held, and an empty item list still reports
    // success.
    bool getPraxGSPADs(std::vector<GSPADItem>& handed) override {
        handed = items;
        return true;
    }
    std::optional<PredefinedPolicyKeyBytes> predefinedPolicyKey() override { return key; }
};

// Registers a "policies" logger that keeps its lines; drops it again when it goes.
class PolicyLog {
public:
    PolicyLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)) {
        // register_logger throws when the name is taken, so a logger registered earlier has to go
        // first.
        spdlog::drop("policies");
        auto logger = std::make_shared<spdlog::logger>("policies", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::register_logger(logger);
    }
    ~PolicyLog() { spdlog::drop("policies"); }
    // The destructor of a copy would drop the logger while the other object still relies on it.
    PolicyLog(const PolicyLog&) = delete;
    PolicyLog& operator=(const PolicyLog&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& message : sink_->last_raw()) {
            // The payload is the bare message without time or level, and it is not
            // null-terminated, so its size must be passed.
            result.emplace_back(message.payload.data(), message.payload.size());
        }
        return result;
    }
    bool has(const std::string& text) const {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

inline std::unique_ptr<CSPADEntry> line(const std::string& text, uint16_t port = htons(999),
                                        uint32_t host = ip("192.168.1.10")) {
    std::string error;
    auto entry = toSpadEntry(text, port, host, &error);
    // A line that is no policy at all also gives null, with an empty reason; throwing here means
    // callers can use the entry without a null check.
    if (!entry) {
        throw std::runtime_error("test line refused: " + error);
    }
    return entry;
}

// A parsed IPv4 packet. Ports in host order; `fragment` is the flags/offset word in host order.
inline CPacketFormat packet(const char* src, const char* dst, uint8_t protocol, uint16_t srcPort = 0,
                            uint16_t dstPort = 0, uint16_t fragment = 0, uint32_t userId = 0) {
    CPacketFormat p;
    p.linkType = ETH_TYPE_IPV4;
    p.ip.versionIhl = 0x45;
    p.ip.totalLength = 60;
    p.ip.protocol = protocol;
    p.ip.srcAddr = ip(src);
    p.ip.dstAddr = ip(dst);
    p.ip.fragment = htons(fragment);
    // The low 13 bits are the fragment offset. Only a piece at offset 0 of TCP (6) or UDP (17)
    // gets the port words: 0x2000, more fragments at offset 0, sets them, while 25 leaves them as
    // constructed.
    if ((fragment & 0x1FFF) == 0 && (protocol == 6 || protocol == 17)) {
        p.ip.srcPort = htons(srcPort);
        p.ip.dstPort = htons(dstPort);
    }
    p.ip.userId = userId;
    return p;
}

}  // namespace policytest
