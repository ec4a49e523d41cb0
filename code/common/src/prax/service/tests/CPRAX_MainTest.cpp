/*
 * Runs the packet service on its own thread against a fake capture driver and checks what comes
 * out: verdict counts, worker count, host addresses, restarts and stops. Packets travel from the
 * pool through the driver's notify() into the shared queue, where workers ask the processor for a
 * verdict and report it to the driver, whose counters the cases read. The option file has to be
 * written before a service starts or restarts, since that is when it is read. Later cases use real
 * interfaces, log files and a loopback socket. Every case skips itself unless QUILOX_SANDBOX is
 * set.
 */
#include "service/CPRAX_Main.h"

#include "logging/SyslogSink.h"
#include "packet/EthRequest.h"
#include "packet/TunnelRecognizer.h"
#include "service/NetAdapterList.h"
#include "service/NetworkChangeWatcher.h"
#include "service/capture/FilterDriver.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/RequestPool.h"
#include "service/settings/XANTSetting.h"
#include "service/settings/XantLogger.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Counts verdicts instead of passing them to the kernel. The counters are atomic because worker
// threads raise them while the test thread polls their sum. Neither verdict method gives the
// request back to the pool; that stays with the caller, as in the fixture's queue callback.
class FakeDriver final : public FilterDriver {
public:
    bool Initialize() override {
        // Sets the inherited flag behind initialized(), which WorkersGiveEveryPacketItsVerdict
        // reads to see that the service did set up its driver.
        initialized_ = true;
        return true;
    }
    std::string GetName() const override { return "NFQUEUE"; }
    bool SendPacket(_ETH_REQUEST*) override {
        ++accepted;
        return true;
    }
    bool DropPacket(_ETH_REQUEST*) override {
        ++dropped;
        return true;
    }
    // Starts no thread, so packets enter the service just where a case calls notify() or a
    // worker's poll finds held ones.
    bool StartCaptureLoop() override { return true; }
    // Hands over the packets held back for a worker's poll, in their order.
    bool pollCapture() override {
        std::lock_guard<std::mutex> lock(heldMutex);
        // An empty poll reports false and leaves the poll counter alone, so polls counts the calls
        // that delivered something.
        if (held.empty()) {
            return false;
        }
        for (_ETH_REQUEST* request : held) {
            // Runs with heldMutex locked. The mutex is not recursive, so whatever notify()
            // triggers on this thread must not call pollCapture() again.
            notify(request);
        }
        held.clear();
        ++polls;
        return true;
    }
    std::mutex heldMutex;
    std::vector<_ETH_REQUEST*> held;
    std::atomic<int> polls{0};
    std::atomic<int> accepted{0};
    std::atomic<int> dropped{0};
};

class FixedAddresses final : public InterfaceAddressSource {
public:
    // Ignores the room it is given and returns both addresses, so a case can compare the service's
    // list with this one, order included.
    std::vector<uint32_t> connectedIpv4(std::size_t) override { return addresses; }
    std::vector<uint32_t> addresses{inet_addr("192.168.7.2"), inet_addr("10.1.1.1")};
};

// Drops every packet whose first byte after the link header is odd.
class OddDropper final : public PacketProcessor {
public:
    PacketVerdict process(_ETH_REQUEST* request, std::size_t) override {
        return (RequestPacket(request)[0] & 1) ? PacketVerdict::Drop : PacketVerdict::Accept;
    }
};

// Replaces the whole file on each call, so options from an earlier case do not linger. The result
// of mkdir is ignored because the folder may already exist. The temporary stream closes at the end
// of its statement, so the text is on file before the caller goes on to start a service.
void writeOptions(const std::string& body) {
    mkdir("/etc/xant", 0755);
    std::ofstream("/etc/xant/client.ini") << body;
}

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why
        // that method must cope with a service that was never created.
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            GTEST_SKIP() << "writes /etc/xant; runs only inside the sandbox";
        }
    }
    // Starts the service with the options then in the file; a case must therefore call
    // writeOptions() first.
    void start() {
        CPRAX_Main::Options options;
        options.tick = std::chrono::milliseconds(5);
        options.destroyPause = std::chrono::milliseconds(0);
        options.startGrpc = false;
        options.watchNetwork = false;
        service = std::make_unique<CPRAX_Main>(&driver, queue, event, pool, processor, addresses, console, options);
        thread = std::thread([this] { service->run(); });
        // run() stays in its thread until the service stops, so the pass counter is the sign that
        // it has come up. Returning earlier would let a case read workerCount() or the host
        // addresses before they are set.
        while (service->passes() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void TearDown() override {
        // The stop has to come before the join, because run() does not return without it. Both
        // checks are needed: a case may have skipped, used a service of its own, or already joined
        // and reset this one.
        if (service) {
            service->Stop_Thread();
        }
        if (thread.joinable()) {
            thread.join();
        }
    }
    // The order of these members matters. They are destroyed from the bottom up, so the service
    // goes before the queue, pool, driver and processor it was built on, and the queue before the
    // driver and pool its callback uses.
    RequestPool pool;
    FakeDriver driver;
    Event event{true};
    // The callback for packets the queue discards. It reports a drop first and then returns the
    // request to the pool; without the first step such a packet would end with no verdict, without
    // the second its request would be lost to the pool.
    PacketQueue queue{event, [this](_ETH_REQUEST* request) {
                          driver.DropPacket(request);
                          pool.release(request);
                      }};
    OddDropper processor;
    FixedAddresses addresses;
    std::ostringstream console;
    std::unique_ptr<CPRAX_Main> service;
    std::thread thread;
};

// The 100 held packets carry the bytes 0 to 99, so 50 are even and accepted and 50 are odd and
// dropped. The packet sent through notify() carries 1 and adds one drop, which gives 50 and 51, or
// 101 verdicts in all.
TEST_F(ServiceFixture, AWorkerThatEmptiedTheQueueFetchesFromTheDriver) {
    writeOptions("[XANT]\nCPUCore = 2\n");
    start();
    {
        // The workers are already running and may poll at this moment. Filling the list under one
        // lock means that a poll sees either none of the packets or all 100.
        std::lock_guard<std::mutex> lock(driver.heldMutex);
        for (int i = 0; i < 100; ++i) {
            _ETH_REQUEST* request = pool.acquire(0);
            RequestPacket(request)[0] = static_cast<uint8_t>(i);
            driver.held.push_back(request);
        }
    }
    // Only one packet comes through the capture side; the held ones wait for a worker's poll.
    _ETH_REQUEST* first = pool.acquire(0);
    RequestPacket(first)[0] = 1;
    driver.notify(first);
    // The deadline turns packets that are never fetched into failed counts below instead of an
    // endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (driver.accepted + driver.dropped < 101 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(driver.accepted, 50);
    EXPECT_EQ(driver.dropped, 51);
    EXPECT_GE(driver.polls, 1);
}

// A count outside the accepted range falls back to 1 and is not cut to the nearest bound: 200
// gives 1, while 64 is taken as it is. A missing key gives 1 as well.
TEST_F(ServiceFixture, WorkerCountFollowsCPUCore) {
    struct Case {
        const char* value;
        std::size_t workers;
    } const cases[] = {{"0", 1}, {"200", 1}, {"64", 64}, {"3", 3}, {nullptr, 1}};
    for (const Case& item : cases) {
        writeOptions(item.value ? std::string("[XANT]\nCPUCore = ") + item.value + "\n" : "[XANT]\n");
        CPRAX_Main::Options options;
        options.startGrpc = false;
        options.watchNetwork = false;
        // This service is configured but never run, so it can do without a driver and needs no
        // stop.
        CPRAX_Main idle(nullptr, queue, event, pool, processor, addresses, console, options);
        idle.LoadConfig();
        EXPECT_EQ(idle.workerCount(), item.workers) << (item.value ? item.value : "missing");
    }
}

TEST_F(ServiceFixture, WorkersGiveEveryPacketItsVerdict) {
    writeOptions("[XANT]\nCPUCore = 4\n");
    start();
    EXPECT_EQ(service->workerCount(), 4u);
    EXPECT_TRUE(driver.initialized());
    for (int i = 0; i < 1000; ++i) {
        _ETH_REQUEST* request = pool.acquire(0);
        // The cast wraps at 256, which keeps odd and even apart: 257 becomes 1, still odd. The
        // numbers 0 to 999 therefore give exactly 500 accepted and 500 dropped packets.
        RequestPacket(request)[0] = static_cast<uint8_t>(i);
        driver.notify(request);
    }
    while (driver.accepted + driver.dropped < 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(driver.accepted, 500);
    EXPECT_EQ(driver.dropped, 500);
    EXPECT_EQ(service->hostAddresses(), addresses.addresses);
}

// Holds the first packet until told to go on.
class Gate final : public PacketProcessor {
public:
    // Signals that a worker has arrived, then blocks it until open is set. The wait releases the
    // mutex, so the test can take it to open the gate. Once open, the condition holds at once and
    // later packets pass straight through.
    PacketVerdict process(_ETH_REQUEST*, std::size_t) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return PacketVerdict::Accept;
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex above; change or read them only while holding it.
    bool entered = false;
    bool open = false;
};

// With one worker stuck in the gate, the other packets are still waiting when the stop arrives.
// The gate accepts whatever it sees, so a drop counted here can come only from the stop clearing
// out what was left.
TEST_F(ServiceFixture, AStopLeavesNoQueuedPacketWithoutAVerdict) {
    writeOptions("[XANT]\nCPUCore = 1\n");
    Gate gate;
    CPRAX_Main::Options options;
    options.tick = std::chrono::milliseconds(5);
    options.destroyPause = std::chrono::milliseconds(0);
    options.startGrpc = false;
    options.watchNetwork = false;
    // Uses a local service because the fixture's one is tied to OddDropper. The gate is declared
    // earlier and so outlives it.
    auto gated = std::make_unique<CPRAX_Main>(&driver, queue, event, pool, gate, addresses, console, options);
    std::thread running([&] { gated->run(); });
    while (gated->passes() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 100; ++i) {
        driver.notify(pool.acquire(0));
    }
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // Without this wait the stop could arrive before the worker holds a packet, and the case
        // would no longer test a stop in the middle of processing.
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    // Stop_Thread() gets a thread of its own, since it may have to wait for the worker, which
    // cannot move until this thread opens the gate.
    std::thread stopping([&] { gated->Stop_Thread(); });
    // Gives the stop time to take effect while the worker is still blocked. If the gate opened
    // first, the worker could accept all 100 packets and the drop count would stay 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    stopping.join();
    running.join();
    // Exactly 100 means that no packet was lost and none got two verdicts.
    EXPECT_EQ(driver.accepted + driver.dropped, 100);
    EXPECT_GE(driver.dropped, 1);
    EXPECT_EQ(queue.getQueueCount(), 0u);
    EXPECT_TRUE(gated->stopped());
}

// The option file changes from 2 to 5 workers between the passes, so the restart must read it
// again, while the dynamic offset has to survive: a new one would move the port.
TEST_F(ServiceFixture, ARestartKeepsTheDynamicPortOffsetAndRunsFreshWorkers) {
    writeOptions("[XANT]\nDynamicPort = true\nPraxPort = 4000\nCPUCore = 2\n");
    start();
    const uint16_t offset = service->dynamicPortOffset();
    EXPECT_LT(offset, 3072);
    // The offset is added to the port in network byte order, and the sum is cut to 16 bits. On a
    // little-endian machine 4000 is 0x0FA0 and htons gives 0xA00F; an offset of 1 makes 0xA010,
    // which reads as port 0x10A0, or 4256.
    EXPECT_EQ(PROT_PORT[1], static_cast<uint16_t>(htons(4000) + offset));
    writeOptions("[XANT]\nDynamicPort = true\nPraxPort = 4000\nCPUCore = 5\n");
    service->requestRestart();
    // Checked with no wait, so requestRestart() must not return before the second pass has begun.
    EXPECT_EQ(service->passes(), 2u);
    EXPECT_EQ(service->dynamicPortOffset(), offset);
    EXPECT_EQ(service->workerCount(), 5u);
    _ETH_REQUEST* request = pool.acquire(0);
    // An even byte, so OddDropper accepts it; the verdict shows that the new workers are taking
    // packets.
    RequestPacket(request)[0] = 2;
    driver.notify(request);
    while (driver.accepted < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(ServiceFixture, ASecondTimerReturnsAndTheStopSignalEndsTheService) {
    writeOptions("[XANT]\n");
    start();
    // Once the pass's own timer runs, another one returns at once instead of ticking beside it.
    while (!service->timerRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called on the test's own thread: a timer that did start ticking here would keep the case
    // from going on.
    service->TimerEventGenerator();
    ASSERT_EQ(PRAX_Main_for_safe_quit.load(), service.get());
    // The handler is called as a plain function, not raised as a signal, so its effects can be
    // checked on the next line.
    signal_handler(SIGTERM);
    EXPECT_TRUE(service->stopped());
    EXPECT_NE(console.str().find("\n\nPlease wait...\n"), std::string::npos);
    // Join before the reset, because run() still uses the object until its thread ends. TearDown
    // then finds no service and nothing to join.
    thread.join();
    service.reset();
    EXPECT_EQ(PRAX_Main_for_safe_quit.load(), nullptr);
    signal_handler(SIGTERM);  // no service: nothing to stop
}

// Nineteen calls return nothing and the twentieth returns the line. The second round shows that
// the count starts over, with the number in the line going from 1 to 2.
TEST_F(ServiceFixture, StatusLineEveryTwentiethTick) {
    writeOptions("[XANT]\n");
    CPRAX_Main::Options options;
    options.startGrpc = false;
    options.watchNetwork = false;
    CPRAX_Main idle(nullptr, queue, event, pool, processor, addresses, console, options);
    for (int round = 1; round <= 2; ++round) {
        for (int tick = 1; tick < 20; ++tick) {
            EXPECT_EQ(idle.DisplayStatus(), "") << tick;
        }
        const std::string line = idle.DisplayStatus();
        // A search from the end limited to position 0 can match only at the start. The blank after
        // the number keeps 1 from matching 10.
        EXPECT_EQ(line.rfind("Status: " + std::to_string(round) + " ", 0), 0u) << line;
    }
}

TEST(HostAddresses, LoopbackIsNeverAHostAddress) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "needs the sandbox's network namespace";
    }
    std::ostringstream err;
    Network::IpAddress source(err);
    // The sandbox's namespace has only loopback.
    EXPECT_TRUE(source.connectedIpv4(65).empty());
    // Finding no address is a normal result and writes no error text.
    EXPECT_EQ(err.str(), "");
}

TEST(HostAddresses, ConnectedAdaptersInListOrderUpToTheRoomGiven) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "changes interfaces; runs only in the sandbox's network namespace";
    }
    // Both addresses sit on one adapter, so they count as two results. None of the commands brings
    // the link up; having an address is enough here.
    ASSERT_EQ(std::system("ip link add xa0 type veth peer name xa1 && ip addr add 10.66.0.1/24 dev xa0 && "
                          "ip addr add 10.66.1.1/24 dev xa0"),
              0);
    std::ostringstream err;
    Network::IpAddress source(err);
    in_addr found[65] = {};
    ASSERT_EQ(source.getConnectedAdapters(found, 65), 2u);
    EXPECT_EQ(found[0].s_addr, inet_addr("10.66.0.1"));
    EXPECT_EQ(found[1].s_addr, inet_addr("10.66.1.1"));
    // The array has one slot more than the room passed in, so that a write past the limit would
    // show up as a nonzero second element.
    in_addr one[2] = {};
    EXPECT_EQ(source.getConnectedAdapters(one, 1), 1u);
    EXPECT_EQ(one[1].s_addr, 0u);
    EXPECT_EQ(source.connectedIpv4(65), (std::vector<uint32_t>{inet_addr("10.66.0.1"), inet_addr("10.66.1.1")}));
    EXPECT_EQ(err.str(), "");
    // Removing one end of a veth pair removes the other too.
    EXPECT_EQ(std::system("ip link del xa0"), 0);
}

TEST(ServiceConfiguration, TheOptionFilePathIsLoggedAndAMissingFileGivesTheDefaults) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "writes /etc/xant and /var/log/xant; runs only inside the sandbox";
    }
    writeOptions("[XANT]\nPraxPort = 4000\n[Xant_Common_Log]\nLevel = info\n");
    // The loggers must exist before the path is asked for, because the line checked at the end
    // goes to the common log, and level info lets it through.
    XantLogger::instance().initLoggers(false);
    EXPECT_EQ(getConfigPath(true), std::optional<std::string>("/etc/xant/client.ini"));
    XANTSetting setting;
    EXPECT_TRUE(loadXantConfigFile(setting));
    EXPECT_EQ(setting.PraxPort, 4000);
    std::remove("/etc/xant/client.ini");
    EXPECT_EQ(getConfigPath(true), std::nullopt);
    // The argument decides whether the file has to exist: with true a missing file gives no path,
    // with false the path is returned anyway.
    EXPECT_EQ(getConfigPath(false), std::optional<std::string>("/etc/xant/client.ini"));
    XANTSetting defaults;
    EXPECT_FALSE(loadXantConfigFile(defaults));
    EXPECT_EQ(defaults.PraxPort, 999);
    // Shut down before reading, so that the log lines have reached the file.
    XantLogger::instance().shutdown();
    std::ifstream log("/var/log/xant/xant.log");
    std::ostringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Config File Path: /etc/xant/client.ini"), std::string::npos) << text.str();
}

TEST(TrafficLog, TrafficTextIsBuiltOnlyWhenItWillBeWritten) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "writes /etc/xant and /var/log/xant; runs only inside the sandbox";
    }
    writeOptions("[Xant_Traffics_Log]\nLevel = warn\n");
    XantLogger::instance().initTrafficLoggers(2, true);
    EXPECT_FALSE(XantLogger::trafficWillBeWritten(0, spdlog::level::info));
    EXPECT_FALSE(XantLogger::trafficWillBeWritten(1, spdlog::level::info));
    EXPECT_TRUE(XantLogger::trafficWillBeWritten(1, spdlog::level::warn));
    // Two loggers have the indexes 0 and 1. Index 2 is out of range and answers false, even for a
    // level above the limit.
    EXPECT_FALSE(XantLogger::trafficWillBeWritten(2, spdlog::level::err));
    writeOptions("[Xant_Traffics_Log]\nLevel = info\n");
    // Applies the changed level to the loggers already there, with no new initialization.
    XantLogger::instance().applyLoggerConfig();
    EXPECT_TRUE(XantLogger::trafficWillBeWritten(0, spdlog::level::info));
    XantLogger::instance().initTrafficLoggers(2, false);
    // With traffic logging switched off even the highest level is refused, so callers can skip
    // building the text.
    EXPECT_FALSE(XantLogger::trafficWillBeWritten(0, spdlog::level::critical));
    XantLogger::instance().shutdown();
}

}  // namespace

namespace {

TEST(Syslog, ALoggerWithSyslogEnabledSendsEachLineAsOneDatagram) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "writes /etc/xant and /var/log/xant; runs only inside the sandbox";
    }
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    // The port is still zero, so the kernel picks a free one; getsockname reads it back for the
    // option file written below.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    // After five seconds recv gives up and returns -1, which the assertions catch before the
    // length is used to build a string.
    timeval wait {5, 0};
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    writeOptions("[NetMonitor]\nSyslogEnable = true\nSyslogIPAdress = 127.0.0.1\nDestinationPort = " +
                 std::to_string(ntohs(address.sin_port)) +
                 "\n[Xant_Common_Log]\nsyslogEnable = true\nLevel = info\nPattern = %v\n");
    XantLogger::instance().initLoggers(false);
    char buffer[512];
    const ssize_t first = recv(receiver, buffer, sizeof buffer, 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(first)), "Start XANT Common Log");
    XantLogger::logCommons(spdlog::level::info, "one line");
    const ssize_t second = recv(receiver, buffer, sizeof buffer, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(second)), "one line");
    XantLogger::instance().shutdown();
    close(receiver);
    std::ostringstream errors;
    EXPECT_THROW(SyslogSink("not an address", 514, errors), std::runtime_error);
}

}  // namespace

namespace {

TEST(NetworkChangeWatcher, ANewAddressRaisesTheFlag) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "changes interfaces; runs only in the sandbox's network namespace";
    }
    std::atomic<bool> changed{false};
    // The watcher works on this flag from its own thread, so the flag is declared first and
    // outlives it.
    NetworkChangeWatcher watcher(changed);
    // The watcher's socket is bound once its thread runs; addresses added before that are missed.
    for (int attempt = 0; attempt < 50 && !changed; ++attempt) {
        // Each attempt takes a new address, as adding one that is already there fails. With 50
        // attempts of up to 20 waits of 10 ms, the loop gives up after about ten seconds.
        const std::string address = "10.77.0." + std::to_string(attempt + 1) + "/24";
        if (attempt == 0) {
            ASSERT_EQ(std::system("ip link add xw0 type veth peer name xw1"), 0);
        }
        ASSERT_EQ(std::system(("ip addr add " + address + " dev xw0").c_str()), 0);
        for (int wait = 0; wait < 20 && !changed; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(changed);
    watcher.stop();
    EXPECT_EQ(std::system("ip link del xw0"), 0);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty text, so the searches on it fail as ordinary
// expectations.
std::string readAll(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The start lines pass the default level while an info line does not, so a log without an option
// file still shows that it was opened and why defaults apply.
TEST(ServiceLoggers, WithNoOptionFileEveryLoggerTakesItsDefaultsAndTheCommonLogSaysSo) {
    if (std::getenv("QUILOX_SANDBOX") == nullptr) {
        GTEST_SKIP() << "writes /etc/xant and /var/log/xant; runs only inside the sandbox";
    }
    std::remove("/etc/xant/client.ini");
    XantLogger::instance().initLoggers(true);
    XantLogger::instance().initTrafficLoggers(2, true);
    XantLogger::logCommons(spdlog::level::info, "not written at the default level");
    XantLogger::instance().shutdown();
    const std::string common = readAll("/var/log/xant/xant.log");
    EXPECT_NE(common.find("Start XANT Common Log"), std::string::npos);
    EXPECT_NE(common.find("|C]: Start XANT Common Log"), std::string::npos) << common;
    EXPECT_NE(common.find("Option file could not be found, so all configurations set up default."), std::string::npos);
    EXPECT_EQ(common.find("not written"), std::string::npos);
    EXPECT_NE(readAll("/var/log/xant/xant_policies.log").find("Start XANT Apply Policies Logs"), std::string::npos);
    EXPECT_NE(readAll("/var/log/xant/xant_status.log").find("Start XANT Status Logs"), std::string::npos);
    EXPECT_NE(readAll("/var/log/xant/xant_traffics1.log").find("Start XANT Traffic[1] Log"), std::string::npos);
}

}  // namespace
