// The configuration handlers behind the links, with a recording agent: health checks, host
// records and scripts, policy collection, gateway selection and the services list.

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>

#include "checks/BackgroundCommand.h"
#include "links/tests/LinkFakes.h"
#include "links/ClientControl.h"
#include "checks/DnsScriptHandler.h"
#include "policies/GatewaySelection.h"
#include "checks/HealthCheckHandler.h"
#include "policies/ServiceHandler.h"
#include "Utilities/Exceptions.h"
#include "Config/ConfigFile.h"
#include "Config/Loggable.h"
#include "Config/UserInterfaceLog.h"
#include "policies/ModernPolicyHandler.h"
#include "policies/Policies.h"
#include "Protocol/ActionWord.h"
#include "policies/ServerAccessPolicyHandler.h"
#include "policies/ZonePolicies.h"
#include "messages.pb.h"

using namespace quilox;
using test::nowhere;
using test::RecordingAgent;

namespace
{
template <typename Proto>
Message messageOf(FrameType type, const Proto& proto)
{
    Message message(type);
    message.setPayload(proto);
    return message;
}

std::vector<std::uint32_t> idsOf(const client_agent_messages::HealthCheckRulesRequest& request)
{
    std::vector<std::uint32_t> ids;
    for (const auto& rule : request.health_check_rules())
        ids.push_back(rule.id());
    return ids;
}

void addRule(messages::HealthCheckMessage& message, std::uint32_t id, std::uint32_t category, std::uint32_t action,
             std::uint32_t type = 0, const std::string& parameters = "")
{
    auto* rule = message.add_rules();
    rule->set_id(id);
    rule->set_category(category);
    rule->set_action(action);
    rule->set_type(type);
    rule->set_parameters(parameters);
}

struct HealthFixture
{
    std::shared_ptr<RecordingAgent> agent = std::make_shared<RecordingAgent>();
    HealthCheckHandler handler{agent, ClientRunningMode::Console, std::make_shared<ConnectionUser>(1234), 2,
                               [] { return std::string("alice"); }};

    std::uint32_t parse(const messages::HealthCheckMessage& message)
    {
        std::uint32_t count = 0;
        handler.parseMessage(messageOf(FrameType::HealthCheck, message), count);
        return count;
    }
};
} // namespace

TEST(HealthCheckHandlerTest, WarningAndPreventRulesByCategoryAndAction)
{
    struct Case
    {
        std::uint32_t category, action;
        bool warning, prevent;
    };
    const Case cases[] = {{1, 2, true, false},  {1, 3, false, true}, {5, 4, true, false}, {5, 5, false, true},
                          {5, 2, true, false},  {13, 3, false, true}, {2, 2, false, false}, {11, 3, false, false},
                          {6, 4, false, false}, {10, 2, true, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.warning, HealthCheckHandler::isWarningRule(c.category, c.action)) << c.category << "/" << c.action;
        EXPECT_EQ(c.prevent, HealthCheckHandler::isPreventRule(c.category, c.action)) << c.category << "/" << c.action;
    }
}

TEST(HealthCheckHandlerTest, ProcessRuleOutcomesAndCategoryThree)
{
    HealthFixture f;
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 4);
    addRule(message, 2, 3, 3);
    addRule(message, 3, 5, 5);
    addRule(message, 4, 6, 3, 0, "a=b;");
    addRule(message, 5, 5, 3, 1, "run");
    EXPECT_EQ(5u, f.parse(message)); // category 3 counts
    f.agent->answer(1, true, false, true);
    f.agent->answer(3, true, false, true, "x is running", "x");
    f.agent->answer(4, true, true, true);
    f.handler.apply();

    ASSERT_EQ(1u, f.agent->checkRequests.size());
    EXPECT_EQ((std::vector<std::uint32_t>{1, 3, 4}), idsOf(f.agent->checkRequests[0]));
    EXPECT_EQ("a=b;userName=alice;", f.agent->checkRequests[0].health_check_rules(2).parameters());
    EXPECT_EQ(2u, f.agent->checkRequests[0].zone_number());
    ASSERT_EQ(1u, f.agent->commandRequests.size());
    EXPECT_EQ((std::vector<std::uint32_t>{5}), idsOf(f.agent->commandRequests[0]));

    const auto& response = f.handler.response();
    ASSERT_EQ(3, response.responses_size());
    EXPECT_EQ("srv", response.responses(0).response());
    EXPECT_EQ("User is not allowed to login because x is running", response.responses(1).response());
    EXPECT_TRUE(response.is_prevent_occured());
    const auto alarms = f.handler.getHealthCheckResponse();
    ASSERT_EQ(2u, alarms.size());
    EXPECT_EQ(spdlog::level::warn, alarms[0].level);
    EXPECT_EQ(spdlog::level::err, alarms[1].level);
    EXPECT_EQ("You are not allowed to login x", alarms[1].line);
    EXPECT_FALSE(f.handler.continuousCheck()); // a prevented login is not watched
}

TEST(HealthCheckHandlerTest, MissingResultEndsTheAnswers)
{
    HealthFixture f;
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 3);
    addRule(message, 2, 5, 3);
    addRule(message, 3, 5, 3);
    f.parse(message);
    f.agent->answer(1, true, true, true);
    f.agent->answer(3, true, true, true);
    f.handler.apply();
    ASSERT_EQ(1, f.handler.response().responses_size());
    EXPECT_EQ(1u, f.handler.response().responses(0).id());
}

TEST(HealthCheckHandlerTest, ContinuousFlagIsDecidedPerRule)
{
    // An unsupported prevent rule followed by a supported one: only the supported one goes on
    // to the continuous check.
    HealthFixture f;
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 3);
    addRule(message, 2, 5, 3);
    addRule(message, 3, 1, 2); // a warning rule is never checked continuously
    f.parse(message);
    f.agent->answer(1, false, false, false);
    f.agent->answer(2, true, true, true);
    f.agent->answer(3, true, true, true);
    f.handler.apply();
    ASSERT_TRUE(f.handler.continuousCheck());
    ASSERT_EQ(1u, f.agent->continuousRequests.size());
    EXPECT_EQ((std::vector<std::uint32_t>{2}), idsOf(f.agent->continuousRequests[0]));
    f.handler.stopContinuousCheck();
    f.handler.stopContinuousCheck();
    EXPECT_EQ((std::vector<std::string>{"removeContinuous 2"}), f.agent->calls);

    HealthFixture none;
    messages::HealthCheckMessage only;
    addRule(only, 1, 5, 3);
    none.parse(only);
    none.agent->answer(1, false, false, false);
    none.handler.apply();
    EXPECT_FALSE(none.handler.continuousCheck());
    none.handler.stopContinuousCheck();
    EXPECT_TRUE(none.agent->continuousRequests.empty());
    EXPECT_TRUE(none.agent->calls.empty());
}

TEST(HealthCheckHandlerTest, SilentAgentGivesTheFixedResponse)
{
    HealthFixture f;
    f.agent->fails = true;
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 3);
    addRule(message, 2, 5, 3, 1);
    f.parse(message);
    EXPECT_THROW(f.handler.apply(), AgentNoResponseException);
    const auto& response = f.handler.response();
    ASSERT_EQ(1, response.responses_size());
    EXPECT_EQ(0xFFFFFFFFu, response.responses(0).id());
    EXPECT_FALSE(response.responses(0).result());
    EXPECT_EQ("Cannot apply health check rules because the ClientAgent service is not responding.",
              response.responses(0).response());
    EXPECT_FALSE(response.is_prevent_occured());
    EXPECT_TRUE(f.agent->commandRequests.empty());
}

TEST(HealthCheckHandlerTest, MalformedRulesAreRefusedOneByOne)
{
    HealthFixture f;
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 3, 0, std::string(HealthCheckHandler::kMaxParameters + 1, 'x'));
    addRule(message, 2, 5, 3, 0, std::string("a\0b", 3));
    addRule(message, 3, 300, 3);
    addRule(message, 4, 5, 3, 0, std::string(HealthCheckHandler::kMaxParameters, 'y'));
    EXPECT_EQ(4u, f.parse(message));
    ASSERT_EQ(1u, f.handler.getCheckTypeRules().size());
    EXPECT_EQ(4u, f.handler.getCheckTypeRules()[0].id());
}

TEST(HealthCheckHandlerTest, WithoutTheAgentEveryCheckRulePasses)
{
    auto agent = std::make_shared<RecordingAgent>();
    HealthCheckHandler handler(agent, ClientRunningMode::WithoutAgent, std::make_shared<ConnectionUser>(1), 0);
    messages::HealthCheckMessage message;
    addRule(message, 1, 5, 3);
    addRule(message, 2, 5, 3, 1);
    std::uint32_t count = 0;
    handler.parseMessage(messageOf(FrameType::HealthCheck, message), count);
    handler.apply();
    ASSERT_EQ(1, handler.response().responses_size());
    EXPECT_TRUE(handler.response().responses(0).result());
    EXPECT_EQ("", handler.response().responses(0).response());
    EXPECT_TRUE(agent->checkRequests.empty());
    EXPECT_TRUE(agent->commandRequests.empty());
    EXPECT_FALSE(handler.continuousCheck());
}

TEST(HealthCheckHandlerTest, CheckRuleParametersAreCompletedByCategory)
{
    HealthFixture f;
    messages::HealthCheckMessage message;
    addRule(message, 1, 6, 3, 0, "a=b;");
    addRule(message, 2, 10, 3);
    addRule(message, 3, 5, 3, 0, "name=x;");
    addRule(message, 4, 6, 3, 1, "command;"); // a command rule is sent as it stands
    f.parse(message);
    for (std::uint32_t id = 1; id <= 3; ++id)
        f.agent->answer(id, true, true, true);
    f.handler.apply();
    ASSERT_EQ(1u, f.agent->checkRequests.size());
    const auto& rules = f.agent->checkRequests[0].health_check_rules();
    ASSERT_EQ(3, rules.size());
    EXPECT_EQ("a=b;userName=alice;", rules[0].parameters());
    EXPECT_EQ("isRemote=Console;", rules[1].parameters());
    EXPECT_EQ("name=x;", rules[2].parameters());
    ASSERT_EQ(1u, f.agent->commandRequests.size());
    EXPECT_EQ("command;", f.agent->commandRequests[0].health_check_rules(0).parameters());
    EXPECT_EQ(3u, f.handler.getCheckTypeRules().size());
}

TEST(HealthCheckHandlerTest, TheOperatingSystemCheckIsAWarning)
{
    HealthFixture f;
    messages::HealthCheckMessage message;
    message.set_os_check_result("Debian 12\x1b[1m\n is old");
    f.parse(message);
    EXPECT_EQ("Debian 12[1m is old", f.handler.getOsCheckResult());
    f.handler.apply();
    EXPECT_TRUE(f.agent->checkRequests.empty());
    const auto alarms = f.handler.getHealthCheckResponse();
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(spdlog::level::warn, alarms[0].level);
    EXPECT_EQ("OS", alarms[0].first);
    EXPECT_EQ("Operating System is not compatible with organizational criteria.", alarms[0].line);
    EXPECT_EQ("Debian 12[1m is old", alarms[0].third);
}

namespace
{
struct DnsFixture
{
    std::shared_ptr<RecordingAgent> agent = std::make_shared<RecordingAgent>();
    std::shared_ptr<ServiceHandler> services = std::make_shared<ServiceHandler>();
    std::vector<std::string> ran;
    ScriptSettings settings{"pre", "", "post"};
    std::unique_ptr<DnsScriptHandler> handler;

    explicit DnsFixture(ClientRunningMode mode = ClientRunningMode::Console)
    {
        handler = std::make_unique<DnsScriptHandler>(agent, services, mode, std::make_shared<ConnectionUser>(1234), 3,
                                                     settings,
                                                     [this](const std::string& text) {
                                                         ran.push_back(text);
                                                         return true;
                                                     });
    }

    void dns(std::vector<std::pair<std::string, std::string>> host,
             std::vector<std::pair<std::string, std::string>> interfaces = {})
    {
        messages::DNSMessage message;
        for (const auto& [name, ip] : host)
        {
            auto* record = message.add_host_dnses();
            record->set_name(name);
            record->set_ip(ip);
        }
        for (const auto& [name, ip] : interfaces)
        {
            auto* record = message.add_interface_dnses();
            record->set_name(name);
            record->set_ip(ip);
        }
        std::uint32_t count = 0;
        handler->parseDnsMessage(messageOf(FrameType::Dns, message), count);
        handler->applyDns(0);
    }
};
} // namespace

TEST(DnsScriptHandlerTest, HostRecordEdgeCases)
{
    {
        DnsFixture f; // only interface records: no agent call
        f.dns({}, {{"if.example", "10.0.0.8"}});
        f.handler->removeAppliedDnses(0);
        EXPECT_TRUE(f.agent->dnsRequests.empty());
        EXPECT_TRUE(f.agent->calls.empty());
    }
    {
        DnsFixture f; // a message that arrives twice doubles the records sent
        f.dns({{"a.example", "10.0.0.1"}});
        f.dns({{"a.example", "10.0.0.1"}});
        ASSERT_EQ(2u, f.agent->dnsRequests.size());
        EXPECT_EQ(2, f.agent->dnsRequests[1].dns_records_size());
        EXPECT_EQ(3u, f.agent->dnsRequests[1].zone_number());
        f.handler->removeAppliedDnses(0);
        EXPECT_EQ((std::vector<std::string>{"removeHost 3"}), f.agent->calls);
    }
    {
        DnsFixture f; // a failed set leaves nothing to remove
        f.agent->setSucceeds = false;
        f.dns({{"a.example", "10.0.0.1"}});
        f.handler->removeAppliedDnses(0);
        EXPECT_TRUE(f.agent->calls.empty());
    }
}

TEST(DnsScriptHandlerTest, MalformedRecordsAreRefusedOneByOne)
{
    const std::pair<std::string, std::string> refused[] = {
        {"evil name", "10.0.0.1"},     {"a;rm -rf", "10.0.0.1"},    {"", "10.0.0.1"},
        {"a.example", "10.0.0"},       {"a.example", "10.0.0.256"}, {"a.example", "host"},
        {std::string(254, 'a'), "10.0.0.1"}, {"-lead.example", "10.0.0.1"}, {"new\nline", "10.0.0.1"},
    };
    for (const auto& [name, ip] : refused)
        EXPECT_FALSE(DnsHandler::refusal(name, ip).empty()) << name << " " << ip;
    EXPECT_TRUE(DnsHandler::refusal("intra_net.example-1", "10.0.0.1").empty());
    EXPECT_TRUE(DnsHandler::refusal("a.example", "255.255.255.255").empty());

    DnsFixture f;
    f.dns({{"good.example", "10.0.0.1"}, {"bad name", "10.0.0.2"}, {"ok.example", "10.0.0.3"}});
    ASSERT_EQ(1u, f.agent->dnsRequests.size());
    ASSERT_EQ(2, f.agent->dnsRequests[0].dns_records_size());
    EXPECT_EQ("ok.example", f.agent->dnsRequests[0].dns_records(1).name());
}

TEST(DnsScriptHandlerTest, ScriptsByRunningMode)
{
    messages::ScriptMessage message;
    message.add_scripts()->set_text("one");
    message.add_scripts()->set_text("two");
    {
        DnsFixture f;
        std::uint32_t count = 0;
        f.handler->parseScriptMessage(messageOf(FrameType::Script, message), count);
        EXPECT_EQ(2u, count);
        f.handler->applyScripts();
        f.handler->runScript(DnsScriptPort::Script::PreConnect);
        f.handler->runScript(DnsScriptPort::Script::Connected); // empty: nothing runs
        f.handler->runScript(DnsScriptPort::Script::Disconnected);
        EXPECT_EQ((std::vector<std::string>{"one", "two", "pre", "post"}), f.ran);
    }
    {
        DnsFixture f(ClientRunningMode::WithoutAgent);
        std::uint32_t count = 0;
        f.handler->parseScriptMessage(messageOf(FrameType::Script, message), count);
        f.handler->applyScripts();
        EXPECT_TRUE(f.ran.empty());
    }
}

namespace
{
// Children of this process that have ended and were not reaped.
int zombieChildren()
{
    int zombies = 0;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = ::readdir(proc))
    {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state == 'Z')
            ++zombies;
    }
    ::closedir(proc);
    return zombies;
}
} // namespace

TEST(BackgroundCommandTest, RunsTheTextUnchangedWithoutWaitingOrZombies)
{
    char folder[] = "/tmp/background-command-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    const std::string marker = std::string(folder) + "/marker";
    // Quotes, ';' and '$' reach the shell as they stand; stdin is /dev/null.
    const std::string text = "sleep 1; X='a b'; echo \"$X;\" 'lit$X' > " + marker + "; cat >> " + marker;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(BackgroundCommand::run(text));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(0, zombieChildren());
    std::string content;
    for (int i = 0; i < 100 && content.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(marker);
        std::getline(in, content);
    }
    EXPECT_EQ("a b; lit$X", content);
    EXPECT_EQ(0, zombieChildren());
    ::unlink(marker.c_str());
    ::rmdir(folder);
}

TEST(GatewaySelectionTest, AccessAddressByProbe)
{
    const AddressV4 fallback(inet_addr("192.0.2.1"), 999);
    auto gateway = [](std::vector<std::pair<const char*, std::uint32_t>> addresses) {
        messages::GatewayInfo info;
        info.set_id(4);
        for (const auto& [ip, port] : addresses)
        {
            auto* address = info.add_access_addresses();
            address->set_ip(inet_addr(ip));
            address->set_port(port);
        }
        return info;
    };
    std::vector<std::vector<AddressV4>> probed;
    auto probe = [&probed](std::vector<bool> open) {
        return [&probed, open](const std::vector<AddressV4>& addresses, int timeout) {
            EXPECT_EQ(2000, timeout);
            probed.push_back(addresses);
            std::vector<PortChecker::Result> results;
            for (std::size_t i = 0; i < addresses.size(); ++i)
                results.emplace_back(open[i], open[i] ? "" : "refused");
            return results;
        };
    };

    // Only the third answers: it is chosen with its own port, after two failed-check lines.
    auto third = GatewaySelection::select(gateway({{"10.0.0.1", 4501}, {"10.0.0.2", 4502}, {"10.0.0.3", 4503}}),
                                          fallback, probe({false, false, true}));
    EXPECT_EQ(AddressV4(inet_addr("10.0.0.3"), 4503), third.address);
    ASSERT_EQ(2u, third.failedChecks.size());
    EXPECT_EQ("Failed to check access address [10.0.0.1:4501] for gateway [4]: [refused]", third.failedChecks[0]);
    EXPECT_EQ("Set gateway access address for gateway id [4] to [10.0.0.3:4503].", third.logText);
    ASSERT_EQ(1u, probed.size());
    for (const auto& address : probed[0])
        EXPECT_EQ(892, address.port);

    auto first = GatewaySelection::select(gateway({{"10.0.0.1", 4501}, {"10.0.0.2", 4502}}), fallback,
                                          probe({true, true}));
    EXPECT_EQ(AddressV4(inet_addr("10.0.0.1"), 4501), first.address);
    EXPECT_TRUE(first.failedChecks.empty());

    auto none = GatewaySelection::select(gateway({{"10.0.0.1", 4501}, {"10.0.0.2", 4502}}), fallback,
                                         probe({false, false}));
    EXPECT_EQ(fallback, none.address);
    EXPECT_EQ("Failed to find any gateway access for gateway [4]. Setting access address to [192.0.2.1:999].",
              none.logText);

    probed.clear();
    auto one = GatewaySelection::select(gateway({{"10.0.0.7", 4507}}), fallback, probe({}));
    EXPECT_EQ(AddressV4(inet_addr("10.0.0.7"), 4507), one.address);
    auto empty = GatewaySelection::select(gateway({}), fallback, probe({}));
    EXPECT_EQ(fallback, empty.address);
    EXPECT_TRUE(probed.empty()); // nothing probed for zero or one address
}

TEST(GatewaySelectionTest, AllGatewaysAreProbedAtOnce)
{
    std::vector<messages::GatewayInfo> gateways(4);
    for (std::uint32_t i = 0; i < gateways.size(); ++i)
    {
        gateways[i].set_id(i);
        gateways[i].add_access_addresses()->set_ip(inet_addr("10.0.0.1"));
        gateways[i].add_access_addresses()->set_ip(inet_addr("10.0.0.2"));
    }
    auto slow = [](const std::vector<AddressV4>& addresses, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::vector<PortChecker::Result>(addresses.size(), {false, "timed out"});
    };
    const auto started = std::chrono::steady_clock::now();
    const auto results = GatewaySelection::selectAll(gateways, AddressV4(1, 2), slow);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    ASSERT_EQ(4u, results.size());
    for (std::uint32_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(i, results[i].gatewayId);
}

namespace
{
struct PolicyFixture
{
    test::NoControl control;
    std::shared_ptr<ClientPraxConnection> link = std::make_shared<ClientPraxConnection>(
        ClientRunningMode::Console, control, std::make_shared<PraxCGrpcStub>(nowhere()));
    std::shared_ptr<ServiceHandler> services = std::make_shared<ServiceHandler>();
    ZonePolicies policies;

    explicit PolicyFixture(PolicyLimits limits = PolicyLimits())
        : policies(link, services, std::make_shared<ConnectionUser>(1234), 0, limits,
                   [](const std::vector<AddressV4>& addresses, int) {
                       return std::vector<PortChecker::Result>(addresses.size(), {true, ""});
                   })
    {
    }

    void accessPolicies(const messages::ServerAccessPolicyMessage& message)
    {
        std::uint32_t count = 0;
        policies.parseServerAccessPolicyMessage(messageOf(FrameType::ServerAccessPolicy, message), count, "192.0.2.1",
                                                999, 1234, 0);
        messages::ServerAccessPolicyKeyMessage keys;
        keys.set_server_ip("not an address");
        policies.applyServerAccessPolicyKeys(messageOf(FrameType::ServerAccessPolicyKey, keys), "192.0.2.9",
                                             "192.0.2.1", 1234);
    }

    std::uint32_t modern(const std::vector<messages::ModernPolicy>& list, bool restart = false)
    {
        messages::ModernPoliciesMessage message;
        for (const auto& policy : list)
            *message.add_modern_policies() = policy;
        std::uint32_t count = 0;
        policies.appendModernPolicies(messageOf(FrameType::ModernPolicies, message), restart, count);
        return count;
    }
};

messages::ServerAccessPolicy forward(std::uint32_t id, const char* ip, std::uint32_t gatewayId = 0)
{
    messages::ServerAccessPolicy policy;
    policy.set_policy_id(id);
    policy.set_server_ip(inet_addr(ip));
    policy.set_server_subnetmask(0xFFFFFFFFu);
    policy.set_gateway_id(gatewayId);
    return policy;
}
} // namespace

TEST(ZonePoliciesTest, ServerAccessPolicyEdgeCases)
{
    PolicyFixture f;
    messages::ServerAccessPolicyMessage message;
    auto own = forward(7, "10.0.0.7", 99); // missing from the table: the default, not its own
    own.set_gateway_access_ip(inet_addr("10.9.9.9"));
    own.set_gateway_access_port(4600);
    *message.add_server_access_policies() = own;
    *message.add_server_access_policies() = forward(3, "10.0.0.3", 1);
    *message.add_server_access_policies() = forward(3, "10.0.0.33", 1); // same id: the later replaces
    auto* gateway = message.add_gateways_info();
    gateway->set_id(1);
    auto* address = gateway->add_access_addresses();
    address->set_ip(inet_addr("10.1.2.3"));
    address->set_port(4501);
    f.accessPolicies(message);
    const auto& list = f.policies.request().server_access_policies().server_access_policies();
    ASSERT_EQ(2, list.size());
    EXPECT_EQ(inet_addr("10.0.0.33"), list[0].server_ip());
    EXPECT_EQ(inet_addr("10.1.2.3"), list[0].gateway_access_ip());
    EXPECT_EQ(4501u, list[0].gateway_access_port());
    EXPECT_EQ(inet_addr("192.0.2.1"), list[1].gateway_access_ip());
    EXPECT_EQ(999u, list[1].gateway_access_port());
    const auto& info = f.policies.request().client_connection_info();
    EXPECT_EQ(inet_addr("192.0.2.9"), info.client_ip());
    EXPECT_EQ(0xFFFFFFFFu, info.received_server_ip());
    // A second key message replaces the merged list rather than sending it twice.
    f.policies.applyServerAccessPolicyKeys(
        messageOf(FrameType::ServerAccessPolicyKey, messages::ServerAccessPolicyKeyMessage()), "192.0.2.9",
        "192.0.2.1", 1234);
    EXPECT_EQ(2, f.policies.request().server_access_policies().server_access_policies_size());

    // Without any gateway table, a policy's own address counts only with both parts set.
    PolicyFixture g;
    messages::ServerAccessPolicyMessage plain;
    auto withBoth = forward(1, "10.0.0.1");
    withBoth.set_gateway_access_ip(inet_addr("10.5.5.5"));
    withBoth.set_gateway_access_port(4700);
    auto noPort = forward(2, "10.0.0.2");
    noPort.set_gateway_access_ip(inet_addr("10.5.5.5"));
    auto noIp = forward(3, "10.0.0.3");
    noIp.set_gateway_access_port(4700);
    *plain.add_server_access_policies() = noIp;
    *plain.add_server_access_policies() = withBoth;
    *plain.add_server_access_policies() = noPort;
    g.accessPolicies(plain);
    const auto& out = g.policies.request().server_access_policies().server_access_policies();
    ASSERT_EQ(3, out.size());
    EXPECT_EQ(inet_addr("10.5.5.5"), out[0].gateway_access_ip());
    EXPECT_EQ(4700u, out[0].gateway_access_port());
    EXPECT_EQ(inet_addr("192.0.2.1"), out[1].gateway_access_ip());
    EXPECT_EQ(inet_addr("192.0.2.1"), out[2].gateway_access_ip());
}

TEST(ZonePoliciesTest, ModernPolicySplitAndItsBound)
{
    messages::ModernPolicy web;
    web.set_policy_id(1);
    web.set_source_tunnel_value("10.0.0.1,10.0.0.2,");
    web.set_destination_tunnel_value("10.1.0.0/16");
    web.set_destination_port("80,443");
    web.set_policy_name(std::string(40, 'n'));
    web.set_detail_source_tunnel_type(7);
    web.set_detail_destination_tunnel_type(9);
    auto firstOnly = web;
    firstOnly.set_policy_id(2);
    firstOnly.set_policy_type(1);
    auto anySource = web;
    anySource.set_policy_id(3);
    anySource.set_source_tunnel_value("");
    anySource.set_source_tunnel_type(4);
    auto noSource = anySource;
    noSource.set_policy_id(4);
    noSource.set_source_tunnel_type(1);

    PolicyFixture f;
    EXPECT_EQ(4u, f.modern({web, firstOnly, anySource, noSource}));
    std::map<std::uint32_t, int> records;
    for (const auto& record : f.policies.request().modern_policies().modern_policies())
    {
        ++records[record.policy_id()];
        EXPECT_EQ(std::string(30, 'n'), record.policy_name());
        EXPECT_EQ(7u, record.detail_source_tunnel_type());
        EXPECT_EQ(9u, record.detail_destination_tunnel_type());
    }
    EXPECT_EQ((std::map<std::uint32_t, int>{{1, 4}, {2, 2}, {3, 2}}), records);

    // A policy beyond the bound is refused with its reason; the others go on.
    PolicyLimits limits;
    limits.maxRecordsPerModernPolicy = 3;
    PolicyFixture bounded(limits);
    EXPECT_EQ(2u, bounded.modern({web, firstOnly}));
    const auto& kept = bounded.policies.request().modern_policies().modern_policies();
    ASSERT_EQ(2, kept.size());
    EXPECT_EQ(2u, kept[0].policy_id());
}

TEST(ZonePoliciesTest, MustRestartOnlyGrowsAndAdvancedPoliciesReplace)
{
    PolicyFixture f;
    EXPECT_FALSE(f.policies.hasAnyPolicies());
    messages::AdvancedPoliciesMessage advanced;
    advanced.add_advanced_policies()->set_protocol(6);
    std::uint32_t count = 0;
    f.policies.appendAdvancedPolicies(messageOf(FrameType::AdvancedPolicies, advanced), true, count);
    EXPECT_TRUE(f.policies.request().must_restart());
    EXPECT_TRUE(f.policies.hasAnyPolicies());
    f.policies.appendAdvancedPolicies(messageOf(FrameType::AdvancedPolicies, messages::AdvancedPoliciesMessage()),
                                      false, count);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0, f.policies.request().advanced_policies().advanced_policies_size());
    EXPECT_TRUE(f.policies.request().must_restart());
}

namespace
{
const std::uint32_t kApply = ActionWord::make(0x5005, 0x1119);

messages::ServerAccessPolicy accessPolicy(std::uint32_t id, std::uint32_t action, std::uint32_t serverIp = 1)
{
    messages::ServerAccessPolicy p;
    p.set_policy_id(id);
    p.set_server_ip(serverIp);
    p.set_server_subnetmask(0xFFFFFFFFu);
    p.set_start_index(100 + id);
    p.set_start_port(10);
    p.set_end_port(20);
    p.set_action_type(action);
    p.set_protocol(0x106); // only the low byte is carried
    p.set_ip_range_mode(0x101);
    p.set_compression_status(true);
    p.set_gateway_access_ip(id * 10 + 1);
    p.set_gateway_access_port(999);
    return p;
}

void addKey(messages::ServerAccessPolicyKeyMessage& keys, std::uint32_t id, const std::string& key)
{
    auto* k = keys.add_server_access_policies_keys();
    k->set_policy_id(id);
    k->set_input_hash_key(key + "ih");
    k->set_input_encryption_key(key + "ie");
    k->set_output_hash_key(key + "oh");
    k->set_output_encryption_key(std::string(70, 'o'));
}

std::vector<std::pair<spdlog::level::level_enum, std::string>> shownLines;

void recordLine(spdlog::level::level_enum level, const std::string& text, std::uint8_t)
{
    shownLines.emplace_back(level, text);
}

// A handler over policies whose link goes nowhere, fed one policy and one key message.
struct AccessFixture
{
    test::NoControl control;
    Policies policies{std::make_shared<ClientPraxConnection>(ClientRunningMode::Console, control,
                                                             std::make_shared<PraxCGrpcStub>(nowhere()))};
    ServerAccessPolicyHandler handler{policies};

    const google::protobuf::RepeatedPtrField<prax_c_messages::ServerAccessPolicy>& run(
        const std::vector<messages::ServerAccessPolicy>& list, const messages::ServerAccessPolicyKeyMessage& keys)
    {
        messages::ServerAccessPolicyMessage message;
        for (const auto& policy : list)
            *message.add_server_access_policies() = policy;
        std::uint32_t count = 0;
        handler.parsePolicyMessage(messageOf(FrameType::ServerAccessPolicy, message), count, AddressV4(7, 8), 1, 0);
        EXPECT_EQ(list.size(), count);
        handler.parseKeysAndInfoMessage(messageOf(FrameType::ServerAccessPolicyKey, keys), "10.0.0.1", "10.0.0.2",
                                        1234);
        handler.apply();
        return policies.request().server_access_policies().server_access_policies();
    }
};
} // namespace

TEST(ServerAccessPolicyHandlerTest, FieldsKeysAndOrder)
{
    AccessFixture f;
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 1, "one");
    addKey(keys, 3, "three");
    addKey(keys, 9, "nobody"); // no such policy: ignored
    const auto& result = f.run({accessPolicy(3, kApply), accessPolicy(1, kApply)}, keys);
    ASSERT_EQ(result.size(), 2);
    const auto& first = result[0]; // ascending policy id
    EXPECT_EQ(first.first_spi(), 101u);
    EXPECT_EQ(first.server_ip(), 1u);
    EXPECT_EQ(first.server_subnet_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(first.protocol(), 6u);
    EXPECT_EQ(first.ip_range_mode(), 1u);
    EXPECT_EQ(first.compression_status(), 1u);
    EXPECT_EQ(first.start_port(), 10u);
    EXPECT_EQ(first.end_port(), 20u);
    EXPECT_EQ(first.action_type(), kApply);
    EXPECT_EQ(first.gateway_access_ip(), 11u);
    EXPECT_EQ(first.gateway_access_port(), 999u);
    EXPECT_EQ(first.input_hash_key(), "oneih" + std::string(59, '\0'));
    EXPECT_EQ(first.input_encryption_key(), "oneie" + std::string(59, '\0'));
    EXPECT_EQ(first.output_hash_key(), "oneoh" + std::string(59, '\0'));
    EXPECT_EQ(first.output_encryption_key(), std::string(64, 'o')); // cut to the slot
    EXPECT_EQ(result[1].first_spi(), 103u);
    EXPECT_EQ(result[1].input_hash_key().substr(0, 7), "threeih");
    // The records the services list gets are the merged ones.
    const auto merged = f.handler.getServerAccessPolicies();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[1].firstSpi, 103u);
    const auto& info = f.policies.request().client_connection_info();
    EXPECT_EQ(inet_addr("10.0.0.1"), info.client_ip());
    EXPECT_EQ(inet_addr("10.0.0.2"), info.connected_server_ip());
    EXPECT_EQ(1234u, info.user_id());
}

TEST(ServerAccessPolicyHandlerTest, LaterEntriesReplaceEarlierOnes)
{
    AccessFixture f;
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 5, "old");
    addKey(keys, 5, "new");
    const auto& result = f.run({accessPolicy(5, kApply, 111), accessPolicy(5, kApply, 222)}, keys);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].server_ip(), 222u);
    EXPECT_EQ(result[0].input_hash_key().substr(0, 5), "newih");
}

TEST(ServerAccessPolicyHandlerTest, ApplyPolicyWithoutKeysIsLeftOut)
{
    AccessFixture f;
    messages::ServerAccessPolicyKeyMessage keys;
    addKey(keys, 2, "two");
    shownLines.clear();
    setUserInterfaceLog(&recordLine);
    Loggable::fileUiMode();
    const auto& result = f.run({accessPolicy(1, kApply), accessPolicy(2, kApply), accessPolicy(3, ActionWord::FORWARD),
                                accessPolicy(4, ActionWord::REJECT)},
                               keys);
    setUserInterfaceLog(nullptr);
    ASSERT_EQ(shownLines.size(), 1u);
    EXPECT_EQ(shownLines[0].first, spdlog::level::err);
    EXPECT_EQ(shownLines[0].second, "Server access policy [1] applies the tunnel but has no keys; it is left out.");
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0].first_spi(), 102u);
    // Forward and reject need no keys: they go with zero slots.
    EXPECT_EQ(result[1].action_type(), ActionWord::FORWARD);
    EXPECT_EQ(result[1].input_hash_key(), std::string(64, '\0'));
    EXPECT_EQ(result[2].action_type(), ActionWord::REJECT);
    EXPECT_EQ(result[2].output_encryption_key(), std::string(64, '\0'));
}

namespace
{
// A policy of sources x destinations records (one port each).
messages::ModernPolicy modernPolicy(std::uint32_t id, int sources, int destinations)
{
    messages::ModernPolicy policy;
    policy.set_policy_id(id);
    std::string source;
    std::string destination;
    for (int i = 0; i < sources; ++i)
        source += (i ? ",10.0.0." : "10.0.0.") + std::to_string(i + 1);
    for (int i = 0; i < destinations; ++i)
        destination += (i ? ",10.1.0." : "10.1.0.") + std::to_string(i + 1);
    policy.set_source_tunnel_value(source);
    policy.set_destination_tunnel_value(destination);
    policy.set_encryption_key("key");
    return policy;
}
} // namespace

TEST(ModernPolicyHandlerTest, TheLoginBoundCountsEveryModernPolicyOfTheLogin)
{
    test::NoControl control;
    Policies policies(std::make_shared<ClientPraxConnection>(ClientRunningMode::Console, control,
                                                             std::make_shared<PraxCGrpcStub>(nowhere())));
    PolicyLimits limits;
    limits.maxRecordsPerModernPolicy = 4;
    limits.maxRecordsPerLogin = 6;
    ModernPolicyHandler handler(std::make_shared<ConnectionUser>(1234), 2, limits);
    auto append = [&](const std::vector<messages::ModernPolicy>& list) {
        messages::ModernPoliciesMessage message;
        for (const auto& policy : list)
            *message.add_modern_policies() = policy;
        std::uint32_t count = 0;
        handler.append(messageOf(FrameType::ModernPolicies, message), policies, false, count);
        EXPECT_EQ(list.size(), count);
    };
    auto kept = [&] {
        std::map<std::uint32_t, int> records;
        for (const auto& record : policies.request().modern_policies().modern_policies())
            ++records[record.policy_id()];
        return records;
    };
    shownLines.clear();
    setUserInterfaceLog(&recordLine);
    Loggable::fileUiMode();
    // 4 fit, 4 more would pass the login's 6 and are refused, 2 still fit.
    append({modernPolicy(1, 2, 2), modernPolicy(2, 4, 1), modernPolicy(3, 1, 2)});
    EXPECT_EQ((std::map<std::uint32_t, int>{{1, 4}, {3, 2}}), kept());
    // A second message of the same login counts the records kept before it: the login is full.
    append({modernPolicy(4, 1, 1), modernPolicy(5, 5, 1)});
    setUserInterfaceLog(nullptr);
    EXPECT_EQ((std::map<std::uint32_t, int>{{1, 4}, {3, 2}}), kept());
    EXPECT_EQ(6u, handler.loginRecords());
    std::vector<std::string> refused;
    for (const auto& [level, text] : shownLines)
    {
        EXPECT_EQ(spdlog::level::err, level);
        refused.push_back(text.substr(text.find_first_not_of(' ')));
    }
    EXPECT_EQ((std::vector<std::string>{
                  "Policy refused: Modern policy [2] splits into 4 policies; the login would pass its bound of 6.",
                  "Policy refused: Modern policy [4] splits into 1 policies; the login would pass its bound of 6.",
                  "Policy refused: Modern policy [5] splits into 5 policies, more than 4."}),
              refused);
}

TEST(ModernPolicyHandlerTest, BoundsFromTheSettings)
{
    const std::string path = ::testing::TempDir() + "policy_limits_test.ini";
    struct Case
    {
        std::string content;
        std::size_t perPolicy, perLogin;
    };
    const Case cases[] = {
        {"", 65536, 131072},
        {"[Policies]\nMaxRecordsPerModernPolicy=10\nMaxRecordsPerLogin=20\n", 10, 20},
        {"[Policies]\nMaxRecordsPerLogin=0\n", 65536, 131072},
        {"[Policies]\nMaxRecordsPerLogin=many\nMaxRecordsPerModernPolicy=-3\n", 65536, 131072},
        {"[Policies]\nMaxRecordsPerLogin=99999999999999999999999\n", 65536, 131072},
    };
    for (const Case& c : cases)
    {
        std::ofstream(path) << c.content;
        const PolicyLimits limits = PolicyLimits::fromConfig(ConfigFile(std::wstring(path.begin(), path.end())));
        EXPECT_EQ(c.perPolicy, limits.maxRecordsPerModernPolicy) << c.content;
        EXPECT_EQ(c.perLogin, limits.maxRecordsPerLogin) << c.content;
    }
}

TEST(ServiceHandlerTest, ServicesListEdgeCases)
{
    auto policy = [](const char* ip, const char* mask, std::uint8_t protocol, std::uint32_t start, bool range = false) {
        CSinglePolicy p;
        p.serverIp = inet_addr(ip);
        p.serverSubnetMask = inet_addr(mask);
        p.protocol = protocol;
        p.startPort = start;
        p.endPort = start;
        p.ipRangeMode = range ? 1 : 0;
        return p;
    };
    ServiceHandler handler;
    handler.setPolicies({policy("10.0.0.5", "255.255.255.255", 6, 443), policy("10.0.0.6", "255.255.255.255", 17, 80),
                         policy("10.0.0.5", "255.255.255.255", 1, 0), policy("10.0.1.0", "255.255.255.0", 6, 22),
                         policy("10.0.2.1", "10.0.2.9", 6, 8080, true), policy("10.0.0.5", "255.255.255.255", 6, 0xFFFF),
                         policy("10.0.0.7", "255.255.255.255", 99, 1)});
    handler.setDnses({{"b.example", "10.0.0.6"}, {"a.example", "10.0.0.5"}});
    handler.prepare();
    const auto services = handler.services();
    ASSERT_EQ(6u, services.size()); // the complement policy is left out
    // Ascending byte order: "http:" sorts before "https".
    EXPECT_EQ("http://b.example", services[0].url);
    EXPECT_EQ("UDP", services[0].protocol);
    EXPECT_EQ("https://a.example", services[1].url);
    for (std::size_t i = 2; i < services.size(); ++i)
        EXPECT_EQ("", services[i].url) << services[i].ip;
    EXPECT_EQ("ICMP", services[2].protocol); // ICMP gets no URL
    EXPECT_EQ("24", services[3].mask);
    EXPECT_EQ("10.0.2.9", services[4].mask);
    EXPECT_EQ("Other", services[5].protocol);
    EXPECT_EQ(0u, handler.getJsonServices().find(R"([["http://b.example","10.0.0.6","32","UDP","80","80","0"],)"));
    handler.prepare(); // a second preparation appends again
    EXPECT_EQ(12u, handler.services().size());
}
