/*
 * Runs the packet service in passes: each pass loads the settings, refills the policy lists,
 * starts a timer and the workers, then waits on the main event for ticks, a restart or a stop.
 * Workers take packets from the queue, hand them to the processor and pass its verdict to the
 * driver. A worker holds its own mutex for each packet, and lock() covers the mutexes of the
 * workers in use, so policy changes exclude packet processing. requestRestart and Stop_Thread set
 * flags, wake the main event and wait for run() to answer through passes_ or finished_.
 */
#include "service/CPRAX_Main.h"

#include "Config/ConfigFile.h"
#include "Config/FilesPathHandler.h"
#include "CryptoLibrary.h"
#include "Grpc/LoopbackServerCredentials.h"
#include "Protocol/LoopbackServerBuilder.h"
#include "Protocol/PraxReceiveLimit.h"
#include "System/IpUtils.h"
#include "logs/FileMonitor.h"
#include "logs/LogFilter.h"
#include "packet/EthRequest.h"
#include "packet/TunnelRecognizer.h"
#include "policies/PolicyLists.h"
#include "service/NetAdapterList.h"
#include "service/NetworkChangeWatcher.h"
#include "service/PraxCGrpcService.h"
#include "service/ScopeLock.h"
#include "service/XantPolicyHost.h"
#include "service/capture/FilterDriver.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/RequestPool.h"
#include "service/packetpath/PacketRouting.h"
#include "service/packetpath/VirtualAddresses.h"
#include "service/settings/XantLogger.h"
#include "service/statistics/Statistics.h"
#include "service/statistics/StatusLine.h"
#include "service/statistics/TrafficStatistics.h"
#include "tunnel/QCompress.h"

#include <arpa/inet.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <spdlog/fmt/fmt.h>

#include <ctime>

namespace {
const std::string kStars(62, '*');

void info(const std::string& text) {
    XantLogger::logCommons(spdlog::level::info, text);
}

const char* enable(bool on) {
    return on ? "Enable" : "Disable";
}

NoPacketRouting noRouting;
NoVirtualAddresses noVirtualAddresses;
constexpr std::int64_t kOptionFileInterval = 1000;
}  // namespace

// Set by run() and cleared by the destructor; null tells signal_handler that there is no service
// to stop.
std::atomic<CPRAX_Main*> PRAX_Main_for_safe_quit{nullptr};

void signal_handler(int) {
    CPRAX_Main* service = PRAX_Main_for_safe_quit;
    if (service == nullptr) {
        return;
    }
    service->console() << "\n\nPlease wait...\n" << std::flush;
    service->Stop_Thread();
}

CPRAX_Main::CPRAX_Main(FilterDriver* driver, PacketQueue& queue, Event& packetEvent, RequestPool& pool,
                       PacketProcessor& processor, InterfaceAddressSource& adapters, std::ostream& out,
                       Options options)
    : driver_(driver), queue_(queue), pool_(pool), processor_(processor), adapters_(adapters), out_(out),
      options_(options), packetEvent_(packetEvent), policyHost_(std::make_unique<XantPolicyHost>(*this)),
      policies_(std::make_unique<CPolicyLists>(*policyHost_)), routing_(&noRouting), virtual_(&noVirtualAddresses) {
    // The running settings hold the port in network order from the start: the policy
    // service may be asked before the first init.
    settings_.PraxPort = htons(settings_.PraxPort);
    // Paired with the release() at the end of the destructor.
    quilox::Statistics::instance();
}

// Passing null restores the do-nothing object. The tables are kept as plain pointers and not
// owned, so they have to outlive their use by this service.
void CPRAX_Main::plugTunnelTables(PacketRouting* routing, VirtualAddresses* addresses) {
    routing_ = routing != nullptr ? routing : &noRouting;
    virtual_ = addresses != nullptr ? addresses : &noVirtualAddresses;
}

IPolicyHost& CPRAX_Main::policyHost() {
    return *policyHost_;
}

void CPRAX_Main::routeProbeAnswered() {
    uint8_t pending = pendingRouteProbes_;
    // Counts down without passing zero, where a uint8_t would wrap to 255. A failed exchange
    // reloads pending, so the zero test is repeated on the fresh value: with one probe pending and
    // two answers, the first makes it 0 and the second leaves it there.
    while (pending != 0 && !pendingRouteProbes_.compare_exchange_weak(pending, static_cast<uint8_t>(pending - 1))) {
    }
}

void CPRAX_Main::DeletePoliciesForPeerIDWithLockGuard(uint32_t userId, uint32_t address, uint32_t secondAddress,
                                                      bool release) {
    const std::unique_ptr<ScopeLock> held = lock();
    if (address != 0 || secondAddress != 0) {
        policies_->DeleteUserConfiguration(userId, address, secondAddress, release);
        return;
    }
    // With no address given, the user's known addresses are looked up. For three of them, the
    // first goes through DeleteUserConfiguration and the other two are only released; with none,
    // the configuration is deleted with address 0.
    const std::vector<uint32_t> addresses = policies_->userAddresses(userId);
    policies_->DeleteUserConfiguration(userId, addresses.empty() ? 0 : addresses.front(), 0, release);
    for (std::size_t i = 1; i < addresses.size(); ++i) {
        policyHost_->releaseUserAddresses(release, 0, addresses[i]);
    }
}

void CPRAX_Main::setTunnelPortOverGrpc(uint16_t port) {
    const std::unique_ptr<ScopeLock> held = lock();
    // Stored as given, so the caller passes it in network order, as LoadConfig does for the port
    // it reads. The flag below makes later passes keep this port instead of the configured one.
    settings_.PraxPort = port;
    tunnelPortSetOverGrpc = true;
    Set_PROT_PORT();
}

CPRAX_Main::~CPRAX_Main() {
    CPRAX_Main* self = this;
    // Clears the global pointer only if it still names this object, so another instance that
    // registered itself later stays reachable.
    PRAX_Main_for_safe_quit.compare_exchange_strong(self, nullptr);
    // The flag falls before the events are shut down, so a thread that wakes finds it false and
    // leaves its loop; the joins after that depend on it.
    running_ = false;
    mainEvent_.shutdown();
    packetEvent_.shutdown();
    joinThreads();
    if (grpcServer_) {
        grpcServer_->Shutdown();
    }
    if (grpcThread_.joinable()) {
        grpcThread_.join();
    }
    if (optionMonitor_) {
        optionMonitor_->stop();
    }
    policies_->clear();
    quilox::Statistics::release();
}

std::unique_ptr<ScopeLock> CPRAX_Main::lock() {
    // These are plain mutexes, one for each worker in use, so a thread that already holds the
    // result must not call lock() again.
    return std::make_unique<ScopeLock>(workerMutexes_, workerCount_);
}

std::vector<uint32_t> CPRAX_Main::hostAddresses() const {
    std::lock_guard<std::mutex> guard(hostAddressesMutex_);
    return hostAddresses_;
}

bool CPRAX_Main::driverLoaded() const {
    return driver_ != nullptr && driver_->initialized();
}

void CPRAX_Main::run() {
    CryptoPluginInit();
    PRAX_Main_for_safe_quit = this;
    if (options_.watchNetwork) {
        watcher_ = std::make_unique<NetworkChangeWatcher>(addressChanged_);
    }
    statistics_ = std::make_unique<quilox::TrafficStatistics>();
    statisticsReady_ = true;
    if (driver_ != nullptr) {
        out_ << "Network Filter Driver Type: " << driver_->GetName() << "\n" << std::flush;
        driver_->attach(&queue_);
    }
    if (options_.startGrpc) {
        startGrpcServerThread();
    }
    // The driver is started in the first pass only; a restart leaves it running and replaces the
    // threads and tables around it.
    bool driverPending = true;
    for (;;) {
        init();
        if (stopRequested_) {
            stopBranch();
            return;
        }
        // Has to be true before the threads start, because the timer and the workers test it on
        // entry and would otherwise end at once.
        running_ = true;
        stopped_ = false;
        startTimer();
        startWorkers();
        if (driverPending && driver_ != nullptr) {
            driverPending = false;
            startDriver();
        }
        info("Packet Filtering Started ");
        // Tells requestRestart that the new pass is up, so it comes after init and the start of
        // the threads.
        ++passes_;
        for (;;) {
            if (!running_ || stopRequested_) {
                stopBranch();
                return;
            }
            mainEvent_.wait();
            if (!running_ || stopRequested_) {
                continue;
            }
            // The exchange consumes the request, so several requests made before this point share
            // one restart.
            if (restart_.exchange(false)) {
                // Destroy clears running_ and shuts the packet event down, which lets the threads
                // end; joining them first would wait on workers that are still running.
                CallDestroy();
                joinThreads();
                // Stop_Thread sets stopRequested_ and shuts the events down under this same mutex.
                // So the rearm either comes before that shutdown or is skipped, and cannot undo
                // it.
                std::lock_guard<std::mutex> guard(eventsMutex_);
                if (!stopRequested_) {
                    mainEvent_.rearm();
                    packetEvent_.rearm();
                }
                break;
            }
            try {
                ProcessNonPacketEvent();
            } catch (const std::exception&) {
                info("##Exception in CPRAX_Main_Thread##");
            }
        }
    }
}

// A driver that fails to load is reported but does not end the service: run() carries on, and the
// client can still reach it over gRPC if that server is up.
void CPRAX_Main::startDriver() {
    try {
        if (driver_->Initialize() && driver_->Start()) {
            out_ << "\n\n\t\tPress 'Ctrl + C' to terminate . . .\n" << std::flush;
            return;
        }
        XantLogger::reportProblem(errors(), "Network Filter Driver failed to load", "");
        XantLogger::logConsole(spdlog::level::err, "\nNetwork Filter Driver load failed. ");
    } catch (const std::exception& failure) {
        // Only a FilterDriverError brings advice of its own; for other exceptions the advice stays
        // empty.
        const auto* known = dynamic_cast<const FilterDriverError*>(&failure);
        XantLogger::reportProblem(errors(), fmt::format("Network Driver Error: {}", failure.what()),
                                  known != nullptr ? known->advice() : std::string());
        XantLogger::logConsole(spdlog::level::err,
                               fmt::format("\nNetwork Filter Driver load failed. {}", failure.what()));
    }
}

void CPRAX_Main::stopBranch() {
    // Threads end first, so no worker uses the driver or the compression objects while they are
    // taken down. When the stop came during init there are none to join.
    joinThreads();
    if (driver_ != nullptr) {
        driver_->StopCaptureLoop();
    }
    CallDestroy();
    if (driver_ != nullptr) {
        driver_->Dispose();
    }
    if (watcher_) {
        watcher_->stop();
    }
    CryptoPluginFini();
    compression_.clear();
    info("Exit from service");
    stopped_ = true;
    // Set last, because Stop_Thread and requestRestart stop waiting as soon as they see it.
    finished_ = true;
}

void CPRAX_Main::Stop_Thread() {
    // A second caller waits here until the first is done, then finds the gRPC thread joined and
    // finished_ set, and returns.
    std::lock_guard<std::mutex> guard(stopMutex_);
    if (grpcServer_) {
        grpcServer_->Shutdown();
    }
    if (grpcThread_.joinable()) {
        grpcThread_.join();
    }
    {
        std::lock_guard<std::mutex> events(eventsMutex_);
        stopRequested_ = true;
        running_ = false;
        if (statistics_) {
            statistics_->stop();
        }
        {
            // Taking the timer's mutex keeps the notification from falling between its test of
            // running_ and its wait, where it would be lost and the timer would sleep out its
            // tick.
            std::lock_guard<std::mutex> timerLock(timerMutex_);
            timerWake_.notify_all();
        }
        packetEvent_.shutdown();
        mainEvent_.shutdown();
    }
    while (!finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void CPRAX_Main::requestRestart() {
    // Read before the request is made: a restart that finished in between would otherwise be
    // counted as the old pass, and the loop would wait for another one.
    const uint64_t pass = passes_;
    restart_ = true;
    mainEvent_.set();
    while (passes_ == pass && !finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void CPRAX_Main::init() {
    ready_ = false;
    driverType_ = 3;
    // Comes before the rest because it sets the worker count, the logging switch and the virtual
    // address range used below.
    LoadConfig();
    try {
        XantLogger::instance().initTrafficLoggers(workerCount_, settings_.LoggingTraffics != 0);
    } catch (const std::exception& failure) {
        out_ << "Failed to initialize traffic logger: " << failure.what() << "\n" << std::flush;
    }
    try {
        static std::once_flag filterOnce;
        // Once per process, not per pass. If the call throws, call_once leaves the flag open and
        // the next init tries again.
        std::call_once(filterOnce, [] {
            LogFilter::instance().initLogFilter([](spdlog::level::level_enum level, const std::string& text) {
                XantLogger::logCommons(level, text);
            });
        });
    } catch (const std::exception& failure) {
        out_ << "Failed to initialize log filter: " << failure.what() << "\n" << std::flush;
    }
    if (!optionMonitor_) {
        optionMonitor_ = std::make_unique<FileMonitor>(
            FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client), kOptionFileInterval);
    }
    optionMonitor_->start([] { XantLogger::instance().applyLoggerConfig(); },
                          [](const std::string& text) { XantLogger::logCommons(spdlog::level::err, text); });
    virtual_->reset(settings_.VirtualIP, settings_.VirtualIPSubnet);
    routing_->reset();
    pendingRouteProbes_ = 0;
    // Cleared along with the policy lists, so that the predefined policies can be added again in
    // the new pass.
    predefinedPoliciesAdded = false;
    {
        const std::unique_ptr<ScopeLock> held = lock();
        policies_->clear();
    }
    // Needs both the port and the offset that LoadConfig has settled.
    Set_PROT_PORT();
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[128];
    std::strftime(stamp, sizeof stamp, "Quilox XANT 6.10.1.42544 Enterprise Edition[%Y-%m-%d %H:%M:%S]", &local);
    info(fmt::format("Starting {}", stamp));
    info(kStars);
    {
        const std::unique_ptr<ScopeLock> held = lock();
        policies_->ReadUserSpads();
        policies_->ReadGHSPAD();
    }
    if (!running_ && passes_ == 0) {
        stopped_ = true;
    }
    // Last, so that nobody who asks finds the service ready before the lists have been read.
    ready_ = true;
}

void CPRAX_Main::LoadConfig() {
    info(kStars);
    XANTSetting read;
    if (!loadXantConfigFile(read)) {
        info("Default config loaded");
    }
    settings_.DriverType = read.DriverType;
    info(fmt::format("Driver Type: {}", driver_ != nullptr ? driver_->GetName() : std::string("none")));
    // A port set over gRPC survives restarts; the one from the file is used only while none was
    // set.
    if (!tunnelPortSetOverGrpc) {
        settings_.PraxPort = htons(read.PraxPort);
    }
    info(fmt::format("Tunnel Destination Port: {}", ntohs(settings_.PraxPort)));
    XantLogger::logConsole(spdlog::level::info, "\nDestroy and Create VirtualIP Pool ");
    settings_.VirtualIP = read.VirtualIP;
    settings_.VirtualIPSubnet = read.VirtualIPSubnet;
    if (statistics_) {
        statistics_->setStatus(read.StatisticsEnable != 0);
        info(fmt::format("Traffic Statistics: {}", enable(statistics_->getStatus())));
    }
    // Kept in network order while the log shows the host value: on a little-endian machine 1360
    // (0x0550) is stored as 0x5005.
    settings_.TCPMSS = htons(read.TCPMSS);
    info(fmt::format("TCP-MSS = {}", read.TCPMSS));
    settings_.LoggingTraffics = read.LoggingTraffics;
    settings_.AlloyLoggingTraffics = read.AlloyLoggingTraffics;
    info(fmt::format("Logging Traffics = {}", enable(read.LoggingTraffics != 0)));
    info(fmt::format("Live Logging Traffics = {}", enable(read.AlloyLoggingTraffics != 0)));
    settings_.AddPolicyLogType = read.AddPolicyLogType;
    info(fmt::format("Logging policies = {}", policyLogTypeName(read.AddPolicyLogType)));
    // At least one worker and at most MAX_WORKERS: 0 gives 1, and a larger request is cut down.
    const std::size_t count = read.CPUCore == 0 ? 1 : std::min<std::size_t>(read.CPUCore, MAX_WORKERS);
    // The workers of an earlier pass have ended before init runs again.
    workerCount_ = count;
    info(fmt::format("CPU core count: Used = {}, Actual = {}, Options = {}", count,
                     ::sysconf(_SC_NPROCESSORS_ONLN), read.CPUCore));
    // The offset is drawn once and kept across restarts, so the source port stays the same. It
    // lies between 0 and 3071; a random 5000 gives 1928. If RAND_bytes fails, offsetChosen_ stays
    // false and the next load tries again.
    if (read.DynamicPort != 0 && !offsetChosen_) {
        uint16_t random = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) == 1) {
            dynamicOffset_ = static_cast<uint16_t>(random % 3072);
            offsetChosen_ = true;
        }
        info(fmt::format("Src Port: {}", ntohs(tunnelPortWithOffset(settings_.PraxPort, dynamicOffset_))));
    }
    LoadNetAdapterList();
}

void CPRAX_Main::Set_PROT_PORT() {
    PROT_PORT[0] = 17;
    PROT_PORT[1] = tunnelPortWithOffset(settings_.PraxPort, dynamicOffset_);
}

void CPRAX_Main::LoadNetAdapterList() {
    const std::vector<uint32_t> now = adapters_.connectedIpv4(MAX_HOST_ADDRESSES);
    {
        std::lock_guard<std::mutex> guard(hostAddressesMutex_);
        // An unchanged list returns here without stopping the workers. The comparison respects
        // order, so the same addresses in another order count as a change.
        if (now == hostAddresses_) {
            return;
        }
    }
    // The address mutex was released above and is taken again after the worker mutexes, so this
    // thread never waits for the workers while holding it.
    const std::unique_ptr<ScopeLock> held = lock();
    std::lock_guard<std::mutex> guard(hostAddressesMutex_);
    hostAddresses_ = now;
    for (std::size_t i = 0; i < hostAddresses_.size(); ++i) {
        info(fmt::format("System IP{} = {} ", i, IpUtils::toString(hostAddresses_[i], ByteOrder::Network)));
    }
}

void CPRAX_Main::startTimer() {
    timer_ = std::thread(&CPRAX_Main::TimerEventGenerator, this);
}

void CPRAX_Main::TimerEventGenerator() {
    // If a generator is already active, this one leaves at once, so ticks are not doubled.
    if (timerRunning_.exchange(true)) {
        return;
    }
    std::unique_lock<std::mutex> guard(timerMutex_);
    while (running_) {
        // A wake-up while running_ is still true resumes the wait, so only the full interval
        // produces a tick.
        timerWake_.wait_for(guard, options_.tick, [this] { return !running_; });
        if (!running_) {
            break;
        }
        // Set before the event, so the main thread finds the tick when it wakes.
        tick_ = true;
        mainEvent_.set();
    }
    timerRunning_ = false;
}

void CPRAX_Main::startWorkers() {
    compression_.resize(workerCount_);
    for (std::size_t index = 0; index < workerCount_; ++index) {
        // Each worker's QCompress exists before its thread starts, and a new pass replaces the old
        // ones.
        compression_[index] = std::make_unique<QCompress>();
        workers_.emplace_back(&CPRAX_Main::worker, this, index);
    }
}

void CPRAX_Main::joinThreads() {
    {
        std::lock_guard<std::mutex> timerLock(timerMutex_);
        timerWake_.notify_all();
    }
    if (timer_.joinable()) {
        timer_.join();
    }
    for (std::thread& thread : workers_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    workers_.clear();
}

// Polls the queue and then the driver until workerSpin is over, which spares a sleep when packets
// follow closely. Both are tried at least once, even with a spin of zero; false sends the worker
// to wait on the packet event.
bool CPRAX_Main::fetchPackets() {
    const auto end = std::chrono::steady_clock::now() + options_.workerSpin;
    for (;;) {
        if (queue_.awaitPacket(std::chrono::microseconds(0))) {
            return true;
        }
        if (driver_ != nullptr && driver_->pollCapture()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::yield();
    }
}

void CPRAX_Main::worker(std::size_t index) {
    while (running_) {
        if (!fetchPackets()) {
            packetEvent_.wait();
        }
        while (running_) {
            _ETH_REQUEST* request = queue_.getPacket();
            if (request == nullptr) {
                break;
            }
            try {
                // Locked for one packet and not for the whole queue, so a thread waiting in lock()
                // gets its turn between packets.
                std::lock_guard<std::mutex> held(workerMutexes_[index]);
                const PacketVerdict verdict = processor_.process(request, index);
                ++totalPackets_;
                if (driver_ != nullptr) {
                    if (verdict == PacketVerdict::Accept) {
                        driver_->SendPacket(request);
                    } else {
                        driver_->DropPacket(request);
                    }
                }
            } catch (const std::exception&) {
                info("##Exception in ProcessPackets");
            }
            // Outside the try block, so the request returns to the pool even when processing
            // threw.
            pool_.release(request);
        }
    }
}

void CPRAX_Main::CallDestroy() {
    info("Enter Destroy ");
    {
        const std::unique_ptr<ScopeLock> held = lock();
        Destroy();
    }
    // Slept without the lock, so threads waiting for it can go on during the pause.
    std::this_thread::sleep_for(options_.destroyPause);
    info("Exit Destroy ");
}

// Expects the caller to hold lock(), as CallDestroy does, because it empties the policy lists and
// the tunnel tables.
void CPRAX_Main::Destroy() {
    ready_ = false;
    queue_.dispose();
    running_ = false;
    {
        std::lock_guard<std::mutex> timerLock(timerMutex_);
        timerWake_.notify_all();
    }
    packetEvent_.shutdown();
    if (statistics_) {
        statistics_->deleteAllUsersTrafficInfo();
        statistics_->stop();
    }
    if (optionMonitor_) {
        optionMonitor_->stop();
    }
    policies_->clear();
    virtual_->reset(settings_.VirtualIP, settings_.VirtualIPSubnet);
    routing_->reset();
    resetPolSerialNumber();
    totalPackets_ = 0;
    statusCounter_ = 0;
    stateCounter_ = 0;
    quilox::Statistics::instance().resetStatistics();
}

void CPRAX_Main::ProcessNonPacketEvent() {
    while (tick_) {
        const std::string line = DisplayStatus();
        if (!line.empty()) {
            XantLogger::logStatus(spdlog::level::info, line);
        }
        try {
            ChangeConfigCheck();
        } catch (const std::exception&) {
            info("##Exception in ChangeConfigCheck");
        }
        // Cleared after the work, so ticks that arrive meanwhile are merged into this round
        // instead of piling up.
        tick_ = false;
    }
}

void CPRAX_Main::ChangeConfigCheck() {
    if (addressChanged_) {
        LoadNetAdapterList();
        // Reached only if the reload succeeded: when it throws, the flag stays set and the next
        // tick tries again.
        addressChanged_ = false;
    }
}

std::string CPRAX_Main::DisplayStatus() {
    // With ticksPerStatus at 5, four calls return an empty string, which the caller does not log,
    // and the fifth builds a line.
    if (++tickCounter_ < options_.ticksPerStatus) {
        return {};
    }
    tickCounter_ = 0;
    ++statusCounter_;
    StatusFigures figures;
    figures.statusCounter = statusCounter_;
    figures.queueLength = queue_.getQueueCount();
    figures.totalPackets = totalPackets_;
    figures.stateCounter = stateCounter_;
    figures.trafficMap = statistics_ ? statistics_->getTrafficMapSize() : 0;
    if (driver_ != nullptr) {
        figures.kernelDrops = driver_->KernelDrops();
        figures.oversizeDrops = driver_->OversizeDrops();
    }
    {
        // Only the processor's figures need the workers held off; the line is formatted after the
        // lock is gone.
        const std::unique_ptr<ScopeLock> held = lock();
        processor_.fillStatus(figures);
    }
    return formatStatusLine(figures);
}

void CPRAX_Main::startGrpcServerThread() {
    if (!startGrpcService()) {
        return;
    }
    // The thread only waits for the server to shut down. It uses a plain pointer, so it has to be
    // joined before grpcServer_ is destroyed.
    grpc::Server* server = grpcServer_.get();
    grpcThread_ = std::thread([server] { server->Wait(); });
}

bool CPRAX_Main::startGrpcService() {
    grpcService_ = std::make_unique<quilox::PraxCGrpcService>(*this);
    const quilox::ConfigFile& config = quilox::configInstance();
    std::shared_ptr<grpc::ServerCredentials> credentials;
    // Credentials and server are tried separately so that each failure gets its own advice. Either
    // way grpcServer_ stays empty, which Stop_Thread and the destructor check for.
    try {
        credentials = quilox::LoopbackServerCredentials::create(quilox::LoopbackService::PraxC, config);
    } catch (const std::exception& failure) {
        XantLogger::reportProblem(errors(), failure.what(),
                                  "Make the credentials of the loopback links with scripts/make-credentials.sh "
                                  "(as root), then start XANT-C again; until then the client cannot reach it.");
        return false;
    }
    try {
        grpcServer_ = quilox::LoopbackServerBuilder(quilox::LoopbackService::PraxC)
                          .credentials(credentials)
                          .maxReceiveMessageSize(quilox::PraxReceiveLimit::fromConfig(config))
                          .addService(grpcService_.get())
                          .build();
    } catch (const std::exception& failure) {
        XantLogger::reportProblem(errors(), failure.what(),
                                  "Is port 1999 of 127.0.0.1 taken by another program (another XANT-C)? Stop it, "
                                  "then start XANT-C again; until then the client cannot reach it.");
        return false;
    }
    // The health check service belongs to the built server, so it can be handed over only now.
    grpcService_->setHealthCheckService(grpcServer_->GetHealthCheckService());
    return true;
}
