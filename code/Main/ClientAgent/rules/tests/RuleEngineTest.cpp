#include "client_agent.pb.h"
#include "rules/HealthCheckRuleExecutor.h"
#include "rules/RuleParameters.h"
#include "testing/AgentFakes.h"

#include <gtest/gtest.h>

namespace quilox {
namespace {

using testing::FakeLauncher;
using testing::FakeProcessTable;
using testing::FakeServiceStatus;

TEST(RuleParameters, ItemsNeedTheirSemicolonExceptASingleOne) {
    const std::vector<std::pair<std::string, RuleParameters>> cases = {
        {"", {}},
        {"type=0;name=vim;", {{"type", L"0"}, {"name", L"vim"}}},
        {"type=0;name=vim", {{"type", L"0"}}},
        {"name=vim", {{"name", L"vim"}}},
        {"name=a;name=b;", {{"name", L"a"}}},
        {"name=a=b;", {{"name", L"a"}}},
        {"name=;", {{"name", L""}}},
        {"name=b\xc3\xbcro;", {{"name", L"b\u00fcro"}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(expected, parseRuleParameters(text)) << text;
    }
    for (const std::string bad : {"name", ";", "type=0;name;", "a=1;;b=2;"}) {
        EXPECT_THROW(parseRuleParameters(bad), std::invalid_argument) << bad;
    }
}

class RuleEngine : public ::testing::Test {
protected:
    client_agent_messages::HealthCheckRulesRequest rules(
        std::uint32_t zone, std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::string>> list) {
        client_agent_messages::HealthCheckRulesRequest request;
        request.set_zone_number(zone);
        for (const auto& [id, category, action, parameters] : list) {
            auto* rule = request.add_health_check_rules();
            rule->set_id(id);
            rule->set_category(category);
            rule->set_action(action);
            rule->set_parameters(parameters);
        }
        return request;
    }

    client_agent_messages::ResultSetOfCheckRules check(const client_agent_messages::HealthCheckRulesRequest& request) {
        HealthCheckRuleExecutor executor(handler_, request);
        client_agent_messages::ResultSetOfCheckRules reply;
        EXPECT_TRUE(executor.applyCheckRules(reply, [] { return false; }, request.zone_number()));
        return reply;
    }

    FakeProcessTable table_;
    FakeServiceStatus services_;
    FakeLauncher launcher_;
    ClientPid client_;
    ProcessHandler handler_{table_, services_, launcher_, client_};
};

TEST_F(RuleEngine, EveryCategoryOfTheTable) {
    const std::vector<std::pair<std::uint32_t, std::string>> unsupported = {
        {1, "Antivirus"},   {2, "Registry"},        {6, "User Status"},
        {7, "File System"}, {8, "Firewall"},        {9, "Remote Desktop"},
        {10, "Remote Desktop Connection"},          {11, "Check Port"},
        {12, "Download Upload"},                    {13, "Antivirus"}};
    for (const auto& [category, name] : unsupported) {
        const auto reply = check(rules(0, {{40, category, 1, ""}, {41, 5, 0, ""}}));
        ASSERT_EQ(2, reply.results_size());
        const auto& result = reply.results(0);
        EXPECT_EQ(40u, result.id());
        EXPECT_FALSE(result.is_executed_successfully());
        EXPECT_FALSE(result.is_matched());
        EXPECT_FALSE(result.is_supported());
        EXPECT_EQ(name + " rule is not supported on this machine", result.server_message());
        EXPECT_EQ(name, result.category());
        EXPECT_EQ(result.server_message(), result.client_message());
        EXPECT_EQ("", result.client_detail_message());
        // The next rule starts from a fresh result.
        EXPECT_TRUE(reply.results(1).is_supported());
        EXPECT_TRUE(reply.results(1).is_matched());
    }
    for (const std::uint32_t category : {0u, 3u, 4u, 14u, 255u, 261u, 0xFFFFFFFFu}) {
        const auto reply = check(rules(0, {{77, category, 1, ""}}));
        ASSERT_EQ(1, reply.results_size());
        const std::string shown = std::to_string(category > 255 ? 255 : category);
        EXPECT_EQ("An unknown task was received: [77, " + shown + "].", reply.results(0).server_message());
        EXPECT_FALSE(reply.results(0).is_executed_successfully());
        EXPECT_TRUE(reply.results(0).is_supported());
    }
}

TEST_F(RuleEngine, ProcessActionsAndTheirTexts) {
    table_.set({{10, 'S', "/usr/bin/vim", "vim"}});
    services_.active = {"sshd.service"};
    const auto reply = check(rules(3, {
                                          {1, 5, 1, "type=0;name=vim;"},
                                          {2, 5, 2, "type=0;name=vim;"},
                                          {3, 5, 3, "type=0;name=emacs;"},
                                          {4, 5, 4, "type=0;name=vim;"},
                                          {5, 5, 5, "type=0;name=emacs;"},
                                          {6, 5, 2, "type=1;name=sshd.service;"},
                                          {7, 5, 2, "name=cups;"},
                                          {8, 5, 0, "type=0;name=emacs;"},
                                          {9, 5, 7, "type=0;name=emacs;"},
                                          {10, 5, 6, "type=0;name=emacs;"},
                                          {11, 5, 4, "type=1;name=-H;"},
                                          {12, 5, 2, "type=1;name=$(x);"},
                                          {13, 5, 2, "type=0;name;"},
                                      }));
    using Row = std::tuple<bool, bool, std::string, std::string, std::string, std::string>;
    std::vector<Row> got;
    for (const auto& r : reply.results()) {
        got.emplace_back(r.is_executed_successfully(), r.is_matched(), r.server_message(), r.category(),
                         r.client_message(), r.client_detail_message());
    }
    const std::string detail = "Running process is not compatible with organizational criteria.";
    const std::string vimRuns = "Application \"vim\" is running. ";
    const std::string emacsOff = "Application \"emacs\" is not running. ";
    const std::vector<Row> expected = {
        {true, true, vimRuns, "", "", ""},
        {true, true, vimRuns, "", "", ""},
        {true, false, emacsOff + "It must be run.", "Process", emacsOff + "You must run that first.", detail},
        {true, false, vimRuns + "It must be closed.", "Process", vimRuns + "You must close that first.", detail},
        {true, true, emacsOff, "", "", ""},
        {true, true, "Service \"sshd.service\" is running.", "", "", ""},
        {true, false, "Service \"cups\" is not running.It must be run.", "Process",
         "Service \"cups\" is not running.You must run that first.", detail},
        {true, true, "", "", "", ""},
        {true, true, "", "", "", ""},
        {false, false, "", "", "", ""},
        // A failed check of a must-not-run rule counts as running.
        {false, false, "Failed to check process.", "Process",
         "Failed to check process \"-H\". You must close that first.", "Failed to check process."},
        {false, false, "Failed to check process.", "Process",
         "Failed to check process \"$(x)\". You must run that first.", "Failed to check process."},
        {false, false, "Failed to check process.", "Process", "Failed to check process \"\". You must run that first.",
         "Failed to check process."},
    };
    EXPECT_EQ(expected, got);
    EXPECT_EQ((std::vector<std::string>{"sshd.service", "cups"}), services_.asked);
    // Action 6 without a registered client starts nothing.
    EXPECT_TRUE(launcher_.launched.empty());
}

TEST_F(RuleEngine, ServiceFailuresAreFailedChecks) {
    services_.failing = true;
    const auto reply = check(rules(0, {{1, 5, 2, "type=1;name=cups;"}, {2, 5, 4, "type=1;name=cups;"}}));
    EXPECT_FALSE(reply.results(0).is_executed_successfully());
    EXPECT_FALSE(reply.results(0).is_matched());
    EXPECT_FALSE(reply.results(1).is_executed_successfully());
    EXPECT_FALSE(reply.results(1).is_matched());
    EXPECT_EQ("Failed to check process.", reply.results(1).server_message());
}

TEST_F(RuleEngine, CancellationStopsBeforeTheNextRule) {
    HealthCheckRuleExecutor executor(handler_, rules(1, {{1, 5, 0, ""}, {2, 5, 0, ""}, {3, 5, 0, ""}}));
    client_agent_messages::ResultSetOfCheckRules reply;
    int asked = 0;
    EXPECT_FALSE(executor.applyCheckRules(reply, [&] { return ++asked > 2; }, 1));
    EXPECT_EQ(2, reply.results_size());
}

TEST_F(RuleEngine, CommandRulesStartProgramsAsTheRegisteredClient) {
    client_.setClientPid(4242);
    table_.owners[4242] = ProcessOwner{1000, 1001};
    HealthCheckRuleExecutor executor(handler_, rules(0, {{1, 5, 6, "type=0;name=backup-tool;"}, {2, 1, 1, ""},
                                                         {3, 5, 6, "type=0;name=/opt/x/run;"}}));
    executor.applyCommandRules(0);
    ASSERT_EQ(2u, launcher_.launched.size());
    EXPECT_EQ("backup-tool", launcher_.launched[0].name);
    EXPECT_EQ(1000u, launcher_.launched[0].owner.uid);
    EXPECT_EQ(1001u, launcher_.launched[0].owner.gid);
    EXPECT_EQ("/opt/x/run", launcher_.launched[1].name);
    launcher_.error = "No such file or directory[2]";
    executor.applyCommandRules(0);
    EXPECT_EQ(2u, launcher_.launched.size());
}

TEST_F(RuleEngine, ContinuousChecksFindTheFirstFailingRuleAndPassWhatChecksNothing) {
    table_.set({{10, 'S', "/usr/bin/vim", "vim"}});
    HealthCheckRuleExecutor executor(handler_);
    executor.addRules(rules(4, {{1, 5, 2, "type=0;name=vim;"}, {2, 5, 6, "type=0;name=x;"}, {3, 7, 1, ""},
                                {4, 3, 1, ""}}));
    executor.addRules(rules(2, {{5, 5, 0, ""}}));
    EXPECT_FALSE(executor.checkAllZones().has_value());
    executor.addRules(rules(6, {{6, 5, 2, "type=0;name=emacs;"}}));
    executor.addRules(rules(6, {{6, 5, 2, "type=0;name=emacs;"}}));
    const auto failure = executor.checkAllZones();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(6u, failure->zone);
    EXPECT_EQ("Application \"emacs\" is not running. It must be run.", failure->messages[0]);
    EXPECT_EQ("Application \"emacs\" is not running. You must run that first.", failure->messages[2]);
    executor.removeZone(6);
    EXPECT_FALSE(executor.checkAllZones().has_value());
    EXPECT_TRUE(executor.hasRules());
    executor.clear();
    EXPECT_FALSE(executor.hasRules());
}

}  // namespace
}  // namespace quilox
