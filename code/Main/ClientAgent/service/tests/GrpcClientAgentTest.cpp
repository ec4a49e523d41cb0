#include "service/GrpcClientAgent.h"
#include "testing/AgentFakes.h"
#include "testing/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

namespace quilox {
namespace {

using namespace std::chrono_literals;

// Holds every start until released.
class BlockingLauncher : public ProgramLauncher {
public:
    void launch(const std::string&, const ProcessOwner&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started;
        released_.wait(lock, [this] { return open_; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    std::atomic<int> started{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

class GrpcClientAgentTest : public ::testing::Test {
protected:
    GrpcClientAgentTest() {
        testing::writeText(file_.hostsFilePath(), "127.0.0.1 localhost\n");
        client_.setClientPid(4242);
        table_.owners[4242] = ProcessOwner{1000, 1000};
    }
    ~GrpcClientAgentTest() override { launcher_.release(); }

    client_agent_messages::HealthCheckRulesRequest startRule() {
        client_agent_messages::HealthCheckRulesRequest request;
        auto* rule = request.add_health_check_rules();
        rule->set_category(5);
        rule->set_action(6);
        rule->set_parameters("type=0;name=tool;");
        return request;
    }

    testing::ScratchFolder scratch_;
    HostDnsStore store_;
    HostsFile file_{scratch_.file("hosts"), scratch_.file("hostsBackup")};
    HostDnsHandler handler_{store_, file_};
    HostDnsRequests requests_{handler_, nullptr, nullptr};
    testing::FakeProcessTable table_;
    testing::FakeServiceStatus services_;
    BlockingLauncher launcher_;
    ClientPid client_;
    ProcessHandler processes_{table_, services_, launcher_, client_};
    ContinuousChecker checker_{processes_, [] { return std::make_unique<testing::FakeNotifier>(); },
                               ContinuousChecker::Hooks{}};
    GrpcClientAgent service_{requests_, client_, processes_, checker_};
    google::protobuf::Empty empty_;
};

TEST_F(GrpcClientAgentTest, HostRecordErrorsBecomeTheirStatusCodes) {
    client_agent_messages::setDnsRequest set;
    set.set_zone_number(300);
    grpc::Status status = service_.setHostDNS(nullptr, &set, &empty_);
    EXPECT_EQ(grpc::StatusCode::INVALID_ARGUMENT, status.error_code());
    EXPECT_EQ("Invalid zone number 301", status.error_message());

    client_agent_messages::removeDnsRequest remove;
    remove.set_zone_number(6);
    status = service_.removeHostDNS(nullptr, &remove, &empty_);
    EXPECT_EQ(grpc::StatusCode::INVALID_ARGUMENT, status.error_code());
    EXPECT_EQ("Zone number 7 not found", status.error_message());

    set.set_zone_number(0);
    auto* record = set.add_dns_records();
    record->set_name("a.example");
    record->set_ip("10.0.0.1");
    EXPECT_TRUE(service_.setHostDNS(nullptr, &set, &empty_).ok());
    std::filesystem::remove(file_.hostsFilePath());
    std::filesystem::create_directory(file_.hostsFilePath());
    status = service_.setHostDNS(nullptr, &set, &empty_);
    EXPECT_EQ(grpc::StatusCode::CANCELLED, status.error_code());
    EXPECT_EQ("Failed to apply Host DNS for zone 0: ", status.error_message());
    remove.set_zone_number(0);
    status = service_.removeHostDNS(nullptr, &remove, &empty_);
    EXPECT_EQ(grpc::StatusCode::CANCELLED, status.error_code());
    EXPECT_EQ("Failed to remove Host DNS for zone 1: ", status.error_message());
}

TEST_F(GrpcClientAgentTest, CommandRulesAnswerAtOnceAndASecondRunWaitsForTheFirst) {
    const auto request = startRule();
    ASSERT_TRUE(service_.ApplyCommandRules(nullptr, &request, &empty_).ok());
    for (int i = 0; i < 500 && launcher_.started == 0; ++i) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(1, launcher_.started.load());
    std::atomic<bool> answered{false};
    std::thread second([&] {
        service_.ApplyCommandRules(nullptr, &request, &empty_);
        answered = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(answered.load());
    launcher_.release();
    second.join();
    EXPECT_TRUE(answered.load());
    service_.joinCommandRuleWorker();
    EXPECT_EQ(2, launcher_.started.load());
}

class RecordingHealth : public grpc::HealthCheckServiceInterface {
public:
    void SetServingStatus(const std::string& service, bool serving) override { statuses[service] = serving; }
    void SetServingStatus(bool) override {}
    std::map<std::string, bool> statuses;
};

TEST_F(GrpcClientAgentTest, TheHealthServiceReportsTheAgentServing) {
    service_.setHealthCheckService(nullptr);
    RecordingHealth health;
    service_.setHealthCheckService(&health);
    EXPECT_EQ((std::map<std::string, bool>{{"quilox.client_agent_messages.ClientAgent", true}}), health.statuses);
}

TEST_F(GrpcClientAgentTest, SetPidStoresAnyValue) {
    client_agent_messages::PidRequest request;
    request.set_pid(0xFFFFFFFFu);
    EXPECT_TRUE(service_.setPID(nullptr, &request, &empty_).ok());
    EXPECT_EQ(0xFFFFFFFFu, client_.getClientPid());
}

}  // namespace
}  // namespace quilox
