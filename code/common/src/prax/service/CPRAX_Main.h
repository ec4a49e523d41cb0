// The tunnel service object: settings, workers, timer, status line and the restart loop.
#pragma once

#include "policies/PolicyHost.h"
#include "service/ServiceControl.h"
#include "service/capture/Event.h"
#include "service/packetpath/PacketProcessor.h"
#include "service/settings/XANTSetting.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace grpc {
class Server;
}
namespace quilox {
class ITrafficStatistics;
class PraxCGrpcService;
}
class FilterDriver;
class InterfaceAddressSource;
class NetworkChangeWatcher;
class PacketQueue;
class QCompress;
class RequestPool;
class ScopeLock;

class CPolicyLists;
class FileMonitor;
class XantPolicyHost;

class CPRAX_Main final : public ServiceControl {
public:
    static constexpr std::size_t MAX_WORKERS = 64;
    static constexpr std::size_t MAX_HOST_ADDRESSES = 65;

    struct Options {
        std::chrono::milliseconds tick{500};
        unsigned ticksPerStatus = 20;
        std::chrono::milliseconds destroyPause{1000};
        bool startGrpc = true;
        bool watchNetwork = true;
        // How long a worker that emptied the queue keeps polling it and the driver before it
        // sleeps on the packet event.
        std::chrono::microseconds workerSpin{50};
        // Where start-up failures are told with what to do; the console stream when null.
        std::ostream* err = nullptr;
    };

    // The driver may be null (no capture). The source of interface addresses is not owned.
    CPRAX_Main(FilterDriver* driver, PacketQueue& queue, Event& packetEvent, RequestPool& pool, PacketProcessor& processor,
               InterfaceAddressSource& adapters, std::ostream& out, Options options);
    ~CPRAX_Main() override;
    CPRAX_Main(const CPRAX_Main&) = delete;
    CPRAX_Main& operator=(const CPRAX_Main&) = delete;

    // The service thread: runs until Stop_Thread.
    void run();
    // The timer: while the service runs, every tick sets the tick flag and wakes the main loop.
    // Only one runs; another started meanwhile returns at once.
    void TimerEventGenerator();
    // Asks the service to stop and waits until it has; run must have been started.
    void Stop_Thread();
    // Asks the main loop for a full restart and waits until the new pass filters (or the
    // service stopped).
    void requestRestart() override;

    void init();
    void LoadConfig();
    void LoadNetAdapterList();
    void Destroy();
    void CallDestroy();
    void ProcessNonPacketEvent();
    void ChangeConfigCheck();
    // The status line of this tick, or empty when none is due.
    std::string DisplayStatus();
    void Set_PROT_PORT();

    std::unique_ptr<ScopeLock> lock() override;
    // The running settings; here TCPMSS and PraxPort are in network byte order.
    const XANTSetting& settings() const override { return settings_; }
    std::size_t workerCount() const override { return workerCount_; }
    std::vector<uint32_t> hostAddresses() const;
    bool ready() const override { return ready_; }
    bool running() const { return running_; }
    bool stopped() const { return stopped_; }
    // Passes of the restart loop that reached packet filtering.
    uint64_t passes() const { return passes_; }
    // Whether a TimerEventGenerator is ticking.
    bool timerRunning() const { return timerRunning_; }
    FilterDriver* driver() const override { return driver_; }
    // What getDriverType reports: 3 once init ran.
    uint8_t reportedDriverType() const { return driverType_; }
    bool driverLoaded() const override;
    // The compression context of a worker; valid while that worker runs.
    QCompress& compression(std::size_t worker) override { return *compression_.at(worker); }
    bool tunnelPortSetOverGrpc = false;
    // Set once the predefined client policies were added after the last (re)start.
    std::atomic<bool> predefinedPoliciesAdded{false};
    std::atomic<bool>& predefinedPoliciesAddedFlag() override { return predefinedPoliciesAdded; }

    // The route table and the virtual-address table; the "none" ones until plugged in
    // (before run). Not owned.
    void plugTunnelTables(PacketRouting* routing, VirtualAddresses* addresses);

    // PacketPathHost
    const XANTSetting& runningSettings() const override { return settings_; }
    const std::vector<uint32_t>& hostAddressList() const override { return hostAddresses_; }
    CPolicyLists& policies() override { return *policies_; }
    PacketRouting& routing() override { return *routing_; }
    VirtualAddresses& virtualAddresses() override { return *virtual_; }
    uint16_t dynamicPortOffset() const override { return dynamicOffset_; }
    quilox::ITrafficStatistics* trafficStatistics() override { return statisticsReady_ ? statistics_.get() : nullptr; }
    void routeProbeAnswered() override;

    void countStateChange() override { ++stateCounter_; }
    // Removes the user's entries under the service lock, then releases the addresses given;
    // with none given, those under which the user's entries stood.
    void DeletePoliciesForPeerIDWithLockGuard(uint32_t userId, uint32_t address, uint32_t secondAddress,
                                              bool release) override;
    IPolicyHost& policyHost();
    // Sets the running tunnel port (network order) and marks it as set over gRPC.
    void setTunnelPortOverGrpc(uint16_t port) override;
    std::ostream& console() const { return out_; }

private:
    void startTimer();
    void startWorkers();
    void joinThreads();
    void worker(std::size_t index);
    // Before a worker sleeps: for up to workerSpin, true as soon as the queue holds a packet
    // or the driver moved some into it.
    bool fetchPackets();
    void startGrpcServerThread();
    // Builds and starts the gRPC server; false (reported) when it cannot.
    bool startGrpcService();
    void startDriver();
    std::ostream& errors() const { return options_.err != nullptr ? *options_.err : out_; }
    void stopBranch();

    FilterDriver* driver_;
    PacketQueue& queue_;
    RequestPool& pool_;
    PacketProcessor& processor_;
    InterfaceAddressSource& adapters_;
    std::ostream& out_;
    Options options_;

    std::unique_ptr<quilox::ITrafficStatistics> statistics_;
    std::atomic<bool> addressChanged_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> statisticsReady_{false};
    XANTSetting settings_;
    std::atomic<bool> restart_{false};
    std::vector<std::unique_ptr<QCompress>> compression_;
    std::atomic<uint64_t> stateCounter_{0};
    std::mutex workerMutexes_[MAX_WORKERS + 1];
    std::atomic<std::size_t> workerCount_{1};
    std::atomic<bool> tick_{false};
    std::atomic<bool> stopped_{true};
    Event mainEvent_{true};
    Event& packetEvent_;  // set by the packet queue
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> totalPackets_{0};
    uint64_t statusCounter_ = 0;
    unsigned tickCounter_ = 0;
    std::vector<uint32_t> hostAddresses_;
    mutable std::mutex hostAddressesMutex_;
    std::atomic<uint8_t> pendingRouteProbes_{0};
    std::unique_ptr<quilox::PraxCGrpcService> grpcService_;
    std::unique_ptr<grpc::Server> grpcServer_;
    std::thread grpcThread_;
    std::unique_ptr<XantPolicyHost> policyHost_;
    std::unique_ptr<CPolicyLists> policies_;
    PacketRouting* routing_;
    VirtualAddresses* virtual_;
    std::unique_ptr<FileMonitor> optionMonitor_;

    std::atomic<uint8_t> driverType_{3};
    uint16_t dynamicOffset_ = 0;
    bool offsetChosen_ = false;
    std::thread timer_;
    std::atomic<bool> timerRunning_{false};
    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    std::vector<std::thread> workers_;
    std::unique_ptr<NetworkChangeWatcher> watcher_;
    std::mutex stopMutex_;
    std::mutex eventsMutex_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> passes_{0};  // passes of the restart loop that reached filtering
};

// The service that the stop signals end: set by the program before the service thread starts
// and by run, cleared when that service goes.
extern std::atomic<CPRAX_Main*> PRAX_Main_for_safe_quit;
// Stops that service: "Please wait..." on its console, then Stop_Thread. Called by the thread
// that waits for SIGINT and SIGTERM, never from an asynchronous handler.
void signal_handler(int signal);
