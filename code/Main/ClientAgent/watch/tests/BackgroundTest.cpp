#include "client_agent.pb.h"
#include "testing/AgentFakes.h"
#include "watch/ClientThreadManager.h"
#include "watch/ContinuousChecker.h"
#include "watch/PeriodicWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quilox {
namespace {

using namespace std::chrono_literals;
using testing::FakeLauncher;
using testing::FakeNotifier;
using testing::FakeProcessTable;
using testing::FakeServiceStatus;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(PeriodicWorker, RunsEveryPeriodStopsAndStartsAgain) {
    std::atomic<int> rounds{0};
    PeriodicWorker worker(5ms, [&] {
        ++rounds;
        return false;
    });
    EXPECT_FALSE(worker.running());
    worker.start();
    worker.start();
    EXPECT_TRUE(eventually([&] { return rounds >= 3; }));
    worker.stop();
    EXPECT_FALSE(worker.running());
    std::this_thread::sleep_for(20ms);
    const int stopped = rounds;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(stopped, rounds.load());
    worker.start();
    EXPECT_TRUE(eventually([&] { return rounds > stopped + 2; }));
    worker.halt();
    worker.start();
    EXPECT_FALSE(worker.running());
}

TEST(PeriodicWorker, ALongPeriodDoesNotDelayAStop) {
    std::atomic<int> rounds{0};
    auto worker = std::make_unique<PeriodicWorker>(std::chrono::hours(1), [&] {
        ++rounds;
        return false;
    });
    worker->start();
    EXPECT_TRUE(eventually([&] { return rounds == 1; }));
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST(PeriodicWorker, ARoundMayStopItsOwnLoop) {
    std::atomic<int> rounds{0};
    PeriodicWorker* self = nullptr;
    PeriodicWorker worker(1ms, [&] {
        ++rounds;
        self->stop();
        return true;
    });
    self = &worker;
    worker.start();
    EXPECT_TRUE(eventually([&] { return !worker.running(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(1, rounds.load());
}

class Background : public ::testing::Test {
protected:
    Background() {
        table_.set({{10, 'S', "/usr/bin/vim", "vim"}, {11, 'S', "/usr/bin/top", "top"}});
    }

    client_agent_messages::HealthCheckRulesRequest mustRun(std::uint32_t zone, const std::string& name) {
        client_agent_messages::HealthCheckRulesRequest request;
        request.set_zone_number(zone);
        auto* rule = request.add_health_check_rules();
        rule->set_id(zone * 10);
        rule->set_category(5);
        rule->set_action(2);
        rule->set_parameters("type=0;name=" + name + ";");
        return request;
    }

    std::vector<FakeNotifier::Call> calls() {
        std::lock_guard<std::mutex> lock(*notifier_.mutex);
        return *notifier_.calls;
    }

    FakeProcessTable table_;
    FakeServiceStatus services_;
    FakeLauncher launcher_;
    ClientPid client_;
    ProcessHandler handler_{table_, services_, launcher_, client_};
    FakeNotifier notifier_;
    std::atomic<int> watcherStarts_{0};
    std::atomic<int> emptied_{0};
};

TEST_F(Background, AFailingRuleDisconnectsItsZoneAndTheOthersAreStillChecked) {
    ContinuousChecker checker(
        handler_, [this] { return std::make_unique<FakeNotifier>(notifier_); },
        ContinuousChecker::Hooks{[this] { ++watcherStarts_; }, [this] { ++emptied_; }}, 5ms);
    checker.addRules(mustRun(1, "vim"));
    checker.addRules(mustRun(3, "top"));
    checker.start();
    EXPECT_EQ(1, watcherStarts_.load());
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(calls().empty());
    table_.set({{11, 'S', "/usr/bin/top", "top"}});
    ASSERT_TRUE(eventually([&] { return calls().size() == 1; }));
    EXPECT_EQ(1u, calls()[0].zone);
    EXPECT_EQ("You are disconnected because Application \"vim\" is not running. You must run that first.",
              calls()[0].clientMessage);
    EXPECT_EQ("Application \"vim\" is not running. It must be run.", calls()[0].serverMessage);
    EXPECT_TRUE(checker.running());
    table_.set({});
    ASSERT_TRUE(eventually([&] { return calls().size() == 2; }));
    EXPECT_EQ(3u, calls()[1].zone);
    EXPECT_TRUE(eventually([&] { return !checker.running(); }));
    EXPECT_GE(emptied_.load(), 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(2u, calls().size());
}

TEST_F(Background, RemovingTheLastZoneStopsTheLoopAndNewRulesStartAnother) {
    ContinuousChecker checker(
        handler_, [this] { return std::make_unique<FakeNotifier>(notifier_); }, ContinuousChecker::Hooks{}, 5ms);
    checker.addRules(mustRun(2, "vim"));
    checker.addRules(mustRun(2, "vim"));
    checker.start();
    EXPECT_TRUE(checker.running());
    checker.removeZone(7);
    EXPECT_TRUE(checker.running());
    checker.removeZone(2);
    EXPECT_FALSE(checker.running());
    EXPECT_FALSE(checker.hasRules());
    checker.addRules(mustRun(2, "emacs"));
    checker.start();
    ASSERT_TRUE(eventually([&] { return calls().size() == 1; }));
    EXPECT_EQ(2u, calls()[0].zone);
}

TEST_F(Background, ANotifierThatCannotBeMadeFailsTheAddAndTheNextTriesAgain) {
    int attempts = 0;
    ContinuousChecker checker(
        handler_,
        [&]() -> std::unique_ptr<DisconnectNotifier> {
            if (++attempts == 1) {
                throw std::runtime_error("Failed to read grpc channel credential: ");
            }
            return std::make_unique<FakeNotifier>(notifier_);
        },
        ContinuousChecker::Hooks{}, 5ms);
    EXPECT_THROW(checker.addRules(mustRun(1, "vim")), std::runtime_error);
    EXPECT_FALSE(checker.hasRules());
    checker.addRules(mustRun(1, "vim"));
    EXPECT_TRUE(checker.hasRules());
}

TEST_F(Background, TheWatcherCleansUpOnceTheClientHasEnded) {
    std::atomic<int> removals{0};
    std::atomic<int> clears{0};
    std::atomic<bool> work{true};
    ClientThreadManager watcher(client_,
                                ClientThreadManager::Hooks{[&] { ++removals; }, [&] { ++clears; },
                                                           [&] { return work.load(); }},
                                5ms);
    watcher.start();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, removals.load());  // no client registered yet
    client_.setClientPid(static_cast<std::uint32_t>(::getpid()));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, removals.load());
    client_.setClientPid(0x7FFFFFF0u);  // no such process
    ASSERT_TRUE(eventually([&] { return !watcher.running(); }));
    EXPECT_EQ(1, removals.load());
    EXPECT_EQ(1, clears.load());

    client_.setClientPid(0);
    watcher.start();
    watcher.stopIfNoZones();
    EXPECT_TRUE(watcher.running());
    work = false;
    watcher.stopIfNoZones();
    EXPECT_FALSE(watcher.running());
}

TEST_F(Background, AFailedCleanUpIsLoggedAndTheRulesStillGo) {
    std::atomic<int> clears{0};
    ClientThreadManager watcher(
        client_,
        ClientThreadManager::Hooks{[] { throw std::runtime_error("Error in updating the hosts file"); },
                                   [&] { ++clears; }, [] { return true; }},
        5ms);
    client_.setClientPid(0x7FFFFFF0u);
    watcher.start();
    ASSERT_TRUE(eventually([&] { return !watcher.running(); }));
    EXPECT_EQ(1, clears.load());
}

}  // namespace
}  // namespace quilox
