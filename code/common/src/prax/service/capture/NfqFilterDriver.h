// The NFQUEUE capture driver on libnetfilter_queue, queue 0.
#pragma once

#include "service/capture/FilterDriver.h"
#include "service/capture/FirewallScripts.h"
#include "service/capture/WakeupFd.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

struct nfq_handle;
struct nfq_q_handle;
struct nfq_data;
struct nfgenmsg;
class PacketPolicyLookup;
class RequestPool;

class nfq_filter_driver final : public FilterDriver {
public:
    static constexpr std::size_t RECEIVE_SIZE = 66560;
    static constexpr uint32_t KERNEL_QUEUE_LENGTH = 0x40000;
    static constexpr int SOCKET_BUFFER = 64 * 1024 * 1024;
    // Packets taken from the socket per wake-up of the capture thread.
    static constexpr std::size_t RECEIVE_BATCH = 64;

    struct Paths {
        std::string templateFile = NETFILTER_TEMPLATE;
        std::string upScript = UP_SCRIPT;
        std::string downScript = DOWN_SCRIPT;
    };

    // `console` takes the program's messages, `errors` its failures with what to do.
    nfq_filter_driver(RequestPool& pool, const PacketPolicyLookup& policy, std::ostream& console,
                      std::ostream& errors);
    nfq_filter_driver(RequestPool& pool, const PacketPolicyLookup& policy, std::ostream& console,
                      std::ostream& errors, Paths paths);
    ~nfq_filter_driver() override;

    // Opens queue 0, then removes rules a previous run left and installs the template's rules.
    // A template that cannot be read or scripts that cannot be written leave the driver loaded
    // without rules (reported). Throws FilterDriverError, with nothing installed and the queue
    // closed, when the queue cannot be opened or the up script fails.
    bool Initialize() override;
    // Stops capture, removes the rules installed at start and closes the queue.
    void Dispose() override;
    std::string GetName() const override { return "NFQUEUE"; }
    bool SendPacket(_ETH_REQUEST* request) override;
    bool DropPacket(_ETH_REQUEST* request) override;
    bool StartCaptureLoop() override;
    void StopCaptureLoop() override;
    bool pollCapture() override;
    // The filters, MTU and counters of other drivers: nothing to do with a queue.
    void AddPktFilter() override {}
    void AddMacFilter() override {}
    void AdaptersStats() {}
    void FilterStats() {}
    void ApplyPacketFilter() {}
    uint64_t KernelDrops() const override;
    uint64_t OversizeDrops() const override { return oversizeDrops_; }
    const std::string& lastError() const { return lastError_; }

    // One receive from the queue socket, handled by the queue callback; false when nothing came.
    bool read_packet();
    // Runs the down script made at start (whatever the template says now) and deletes it.
    void remove_iptables_rules();
    // Fills a request with the payload behind a 14-byte IPv4 link header.
    static void convert_to_praxpacket(const uint8_t* payload, std::size_t length, uint32_t packetIdNetwork,
                                      _ETH_REQUEST* request);

private:
    static int packet_queued_callback(nfq_q_handle* queue, nfgenmsg* message, nfq_data* data, void* self);
    int onPacket(nfq_data* data);
    bool openQueue();
    void closeQueue();
    // False, with the reason, when the up script failed; the rules it added are taken back.
    bool installRules(std::string& failure);
    void captureLoop();
    // Reads what the socket holds (up to RECEIVE_BATCH packets) without waiting, holding the
    // read mutex; the number of packets read.
    std::size_t drainSocket();
    void fail(const std::string& text);

    RequestPool& pool_;
    const PacketPolicyLookup& policy_;
    std::ostream& console_;
    std::ostream& errors_;
    Paths paths_;
    nfq_handle* handle_ = nullptr;
    nfq_q_handle* queueHandle_ = nullptr;
    int socket_ = -1;
    WakeupFd wakeup_;
    std::unique_ptr<uint8_t[]> receiveBuffer_;
    // One reader of the socket at a time (capture thread or a polling worker), so packets
    // reach the queue in the kernel's order; guards the receive buffer.
    std::mutex readMutex_;
    std::string downScript_;  // the rules installed at start, removed at stop
    bool rulesInstalled_ = false;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> oversizeDrops_{0};
    std::thread captureThread_;
    std::string lastError_;
};
