// The per-packet work of the tunnel service: dispatch by link type, the inbound checks
// (route probes, MTU messages, tunnel datagrams, plain packets) and the outbound stage
// (forwarding, rejection, encapsulation to the entry's gateway).
#pragma once

#include "packet/PraxError.h"
#include "service/packetpath/PacketProcessor.h"
#include "service/packetpath/ReplayWindow.h"
#include "service/packetpath/TrafficText.h"

#include <spdlog/common.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class CPacketFormat;
class CSPADEntry;
class PacketPathHost;
struct _ETH_REQUEST;

class TunnelPacketPath final : public PacketProcessor {
public:
    static constexpr std::size_t MAX_WORKERS = 64;
    // The fixed MTU of the capture drivers; packets of MTU - 103 bytes and more get the
    // fragmentation-needed answer, which announces MTU - 104 (the largest size that fits).
    static constexpr uint16_t PATH_MTU = 1500;
    static constexpr uint16_t TUNNEL_OVERHEAD = 104;

    TunnelPacketPath() = default;
    // Until a host is attached every packet is accepted unchanged.
    void attach(PacketPathHost* host) { host_ = host; }

    PacketVerdict process(_ETH_REQUEST* request, std::size_t worker) override;
    void fillStatus(StatusFigures& figures) const override;

    // The last packet's traffic text of a worker (tests).
    const std::string& trafficText(std::size_t worker) const { return text_[worker].text(); }
    E_PRAX_ERROR lastCode(std::size_t worker) const { return lastCode_[worker]; }

private:
    // One packet's verdict, given at most once.
    struct Verdict {
        bool given = false;
        PacketVerdict value = PacketVerdict::Drop;
        void accept() { if (!given) { given = true; value = PacketVerdict::Accept; } }
        void drop() { if (!given) { given = true; value = PacketVerdict::Drop; } }
    };

    void ProcessPacketEvent(_ETH_REQUEST* request, std::size_t worker, Verdict& verdict);
    void processIpPacket(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format, Verdict& verdict);
    void processIpPacketEx(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format, Verdict& verdict);
    E_PRAX_ERROR inBound(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format, Verdict& verdict);
    E_PRAX_ERROR inBoundTunnel(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format);
    E_PRAX_ERROR outBound(std::size_t worker, _ETH_REQUEST* request, CPacketFormat& format, Verdict& verdict);
    void recordErrorLog(std::size_t worker, E_PRAX_ERROR code);
    void PrintPacketInfo(std::size_t worker, const CPacketFormat& format, bool numbered,
                         const _ETH_REQUEST* request);
    void writeTraffic(std::size_t worker, spdlog::level::level_enum level);
    bool filterFor(const CPacketFormat& format) const;
    bool isHostAddress(uint32_t address) const;

    PacketPathHost* host_ = nullptr;
    std::array<TrafficText, MAX_WORKERS> text_;
    std::array<bool, MAX_WORKERS> filter_{};
    std::array<E_PRAX_ERROR, MAX_WORKERS> lastCode_{};
    std::atomic<uint64_t> packetCounter_{0};
    ReplayGuard replay_;
};
