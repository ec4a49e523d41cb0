// Drives the client's links to the tunnel service and the agent against stand-in services on
// 127.0.0.1 (1999 and 2010, the installed credentials). Two modes:
//
//   links_driver calls [deadline-ms=N] [period-ms=N] [mode=N] [connected=ZONE/USER,...]
//     reads one command a line from standard input and prints its outcome, then the log lines
//     and notices it caused; events of the watchdogs are printed as they happen:
//       prax negotiate | setPort P | gatewayPorts P,P | removeAll | removeUser USER ZONE |
//            gateway DOTTED PORT 0|1 | apply USER ZONE
//       agent setHost ZONE NAME=IP,... | removeHost ZONE | removeInterface ZONE IP | check ZONE |
//             command ZONE | continuous ZONE | removeContinuous ZONE | setPID PID | health
//       watch ZONE (starts the agent watchdog for the zone) | state | quit
//   links_driver login KEY=VALUE... (the login driver's keys)
//     one login against the management server with the real policy, health-check, host-record
//     and script handlers and the real links; prints the journal, then "errorCode N".

#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <Poco/Net/IPAddress.h>

#include "links/AgentSessionLink.h"
#include "links/AgentThreadManager.h"
#include "links/ClientAgentGrpcStub.h"
#include "links/ClientPraxConnection.h"
#include "login/Connection.h"
#include "checks/DnsScriptHandler.h"
#include "checks/HealthCheckHandler.h"
#include "tests/DriverArguments.h"
#include "login/tests/LoginFakes.h"
#include "Protocol/LoopbackChannel.h"
#include "Protocol/PolicyAddress.h"
#include "Utilities/StringUtils.h"
#include "policies/ZonePolicies.h"
#include "links/ZoneTunnelLink.h"

using namespace quilox;
using test::number;
using test::parseArguments;
using test::value;

namespace
{
// Watchdog events are printed from other threads than the command outcomes, so both take this
// lock.
std::mutex outputMutex;

// Writes the whole text under one lock, so a reply of several lines is not split by an event.
// std::endl flushes, so a program reading through a pipe sees it at once.
void print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << line << std::endl;
}

// A missing, zero or negative deadline-ms selects the default deadlines; deadline-ms=200 gives a
// uniform 200 milliseconds.
LinkDeadlines deadlinesOf(const std::map<std::string, std::string>& values)
{
    const long ms = number(values, "deadline-ms", 0);
    return ms > 0 ? LinkDeadlines::uniform(std::chrono::milliseconds(ms)) : LinkDeadlines::defaults();
}

// The watchdogs' side of the client: prints what they ask for.
class PrintingControl : public ClientControl
{
public:
    explicit PrintingControl(std::map<std::uint8_t, std::uint32_t> connected) : mConnected(std::move(connected)) {}
    void stopConnections() override { print("event stopConnections"); }
    // Prints the request and nothing more: the driver keeps running, so a test can look at the
    // state afterwards.
    void endProgram(int status) override { print("event endProgram " + std::to_string(status)); }
    // Answers from the fixed connected list. A zone outside it prints an event and gives no user,
    // which lets a test play a watchdog with no connection behind it.
    std::optional<std::uint32_t> findUserIdOfZone(std::uint8_t zone) override
    {
        const auto found = mConnected.find(zone);
        if (found == mConnected.end())
        {
            print("event noConnection " + std::to_string(zone));
            return std::nullopt;
        }
        return found->second;
    }
    void logout(std::uint8_t zone, std::uint32_t userId) override
    {
        print("event logout " + std::to_string(zone) + " " + std::to_string(userId));
    }

private:
    // Never changed after construction, so watchdog threads can read it without a lock.
    const std::map<std::uint8_t, std::uint32_t> mConnected;
};

// Reads into an unsigned because a uint8_t would be extracted as a character: "7" would become 55.
// A missing or non-numeric word gives zone 0, and 256 wraps to 0.
std::uint8_t zoneArgument(std::istream& in)
{
    unsigned zone = 0;
    in >> zone;
    return static_cast<std::uint8_t>(zone);
}

// Builds the same single rule for every agent command that needs rules; just the zone number
// varies.
client_agent_messages::HealthCheckRulesRequest rulesFor(std::uint8_t zone)
{
    client_agent_messages::HealthCheckRulesRequest request;
    request.set_zone_number(zone);
    auto* rule = request.add_health_check_rules();
    rule->set_id(7);
    rule->set_category(5);
    rule->set_action(3);
    rule->set_parameters("name=sshd;");
    return request;
}

// Runs one command line and returns its outcome text. The first two words pick the call and the
// rest are read from the stream as that call needs them. Failures of the links come out as
// exceptions, which runCalls turns into an error line.
std::string runCall(const std::string& line, ClientPraxConnection& prax, ClientAgentGrpcStub& agent,
                    AgentThreadManager& watchdog)
{
    std::istringstream in(line);
    std::string target;
    std::string command;
    in >> target >> command;
    if (target == "prax")
    {
        if (command == "negotiate")
        {
            prax.negotiate();
            return "ok type=" + std::to_string(prax.getDriverType());
        }
        if (command == "setPort")
        {
            unsigned port = 0;
            in >> port;
            prax.setPort(static_cast<std::uint16_t>(port));
        }
        else if (command == "gatewayPorts")
        {
            std::string list;
            in >> list;
            // The set drops repeats: "1999,443,443" passes 443 and 1999. A word that is not a
            // number makes stoul throw, and the command ends as an error line.
            std::set<std::uint32_t> ports;
            for (const auto& port : StringUtils::split(list, ',', true))
                ports.insert(static_cast<std::uint32_t>(std::stoul(port)));
            prax.addGatewaysPredefinedPolicies(ports);
        }
        else if (command == "removeAll")
            prax.removeAllPolicies();
        else if (command == "removeUser")
        {
            std::uint32_t user = 0;
            in >> user;
            // The user was read by the statement before, so zoneArgument takes the next word:
            // "removeUser 1234 1" means user 1234 in zone 1.
            prax.removeUserPolicies(user, zoneArgument(in));
        }
        else if (command == "gateway")
        {
            std::string dotted;
            unsigned port = 0;
            int active = 0;
            in >> dotted >> port >> active;
            // The active word is read as an integer, and a missing one leaves it 0, so the gateway
            // is then reported inactive.
            prax.changeGatewayActivityStatus(
                AddressV4(PolicyAddress::fromText(dotted, ByteOrder::Network), static_cast<std::uint16_t>(port)),
                active != 0);
        }
        else if (command == "apply")
        {
            std::uint32_t user = 0;
            in >> user;
            // The request names the user and asks for a restart but carries no policies, which is
            // enough to drive the call.
            prax_c_messages::PoliciesRequest request;
            request.mutable_client_connection_info()->set_user_id(user);
            request.set_must_restart(true);
            prax.sendPolicies(request, user, zoneArgument(in));
        }
        else
            return "unknown command";
        // Reached by the commands above that have no result of their own, once their call has
        // returned without throwing.
        return "ok";
    }
    if (target == "agent")
    {
        if (command == "setHost" || command == "removeHost" || command == "removeInterface")
        {
            // All three commands begin with the zone, so it is read once before they part.
            const std::uint8_t zone = zoneArgument(in);
            bool done = false;
            if (command == "setHost")
            {
                std::string list;
                in >> list;
                client_agent_messages::setDnsRequest request;
                request.set_zone_number(zone);
                for (const auto& entry : StringUtils::split(list, ',', true))
                {
                    const auto at = entry.find('=');
                    auto* record = request.add_dns_records();
                    record->set_name(entry.substr(0, at));
                    record->set_ip(at == std::string::npos ? std::string() : entry.substr(at + 1));
                }
                done = agent.setHostDns(request, 1234);
            }
            else if (command == "removeHost")
                done = agent.removeHostDns(zone, 1234);
            else
            {
                std::string dotted;
                in >> dotted;
                done = agent.removeInterfaceDns(zone, PolicyAddress::fromText(dotted, ByteOrder::Network), 1234);
            }
            return done ? "ok true" : "ok false";
        }
        if (command == "check")
        {
            // Prints how many results came back, not what they say.
            const auto results = agent.applyCheckRules(rulesFor(zoneArgument(in)), 1234, 0);
            return "ok results=" + std::to_string(results.results_size());
        }
        if (command == "command")
        {
            const std::uint8_t zone = zoneArgument(in);
            agent.applyCommandRules(rulesFor(zone), 1234, zone);
            return "ok";
        }
        if (command == "continuous")
        {
            const std::uint8_t zone = zoneArgument(in);
            return agent.checkRulesContinuously(rulesFor(zone), 1234, zone) ? "ok true" : "ok false";
        }
        if (command == "removeContinuous")
        {
            agent.removeContinuousCheck(zoneArgument(in));
            return "ok";
        }
        if (command == "setPID")
        {
            std::uint32_t pid = 0;
            in >> pid;
            agent.setPID(pid);
            return "ok";
        }
        if (command == "health")
            return agent.verifyAgentHealthStatus(ClientAgentGrpcStub::kServiceName) ? "ok true" : "ok false";
        return "unknown command";
    }
    if (target == "watch")
    {
        // Here the second word is the zone itself. If it is missing, stoul throws and the line is
        // answered with an error.
        watchdog.start(static_cast<std::uint8_t>(std::stoul(command)));
        return "ok";
    }
    if (target == "state")
    {
        std::string zones;
        // A space goes before each zone, so zones 1 and 2 print as "zones= 1 2" and none as
        // "zones=".
        for (const auto zone : watchdog.zones())
            zones += " " + std::to_string(zone);
        return std::string("ok prax=") + (prax.watchdogRunning() ? "1" : "0") +
               " agent=" + (watchdog.isRunning() ? "1" : "0") + " zones=" + zones;
    }
    return "unknown command";
}

// Reads commands from standard input until "quit" or the end of input. It prints "ready" once the
// links exist, one reply closed by an "end" line for each command, and "bye" after the links are
// gone.
int runCalls(const std::map<std::string, std::string>& values)
{
    auto journal = std::make_shared<test::Journal>();
    // Set up before the links, so that notices and log lines from their start are already written
    // to the journal.
    UserInterfaceMessage host(std::make_shared<test::RecordingHost>(journal));
    UserInterfaceMessage::installAsLogReceiver();
    Loggable::fileUiMode();

    std::map<std::uint8_t, std::uint32_t> connected;
    for (const auto& entry : StringUtils::split(value(values, "connected", ""), ',', true))
    {
        // "connected=1/1234,2/77" maps zone 1 to user 1234 and zone 2 to user 77. An entry without
        // '/' makes at(1) throw, which ends the driver with status 2.
        const auto parts = StringUtils::split(entry, '/', true);
        connected[static_cast<std::uint8_t>(std::stoul(parts.at(0)))] =
            static_cast<std::uint32_t>(std::stoul(parts.at(1)));
    }
    PrintingControl control(connected);
    const auto deadlines = deadlinesOf(values);
    const std::chrono::milliseconds period(number(values, "period-ms", 10000));
    PraxLinkTimings timings;
    timings.watchdogPeriod = period;
    {
        // The links live in this inner block so that they are destroyed before "bye" is printed,
        // while control, which they call, is still alive.
        auto praxStub = std::make_shared<PraxCGrpcStub>(LoopbackChannel::create(LoopbackService::PraxC), deadlines);
        auto agentStub =
            std::make_shared<ClientAgentGrpcStub>(LoopbackChannel::create(LoopbackService::ClientAgent), deadlines);
        ClientPraxConnection prax(static_cast<ClientRunningMode>(number(values, "mode", 1)), control, praxStub,
                                  timings);
        AgentThreadManager watchdog(control, agentStub, period);
        // Count of journal entries already printed. It lives across commands, so an entry is shown
        // once, with the first reply after it was recorded.
        std::size_t shown = 0;
        std::string line;
        print("ready");
        while (std::getline(std::cin, line))
        {
            if (line == "quit")
                break;
            std::string outcome;
            // Caught per command, so a failed call is an outcome and the loop goes on.
            // Poco::Exception comes first because it derives from std::exception, whose handler
            // would otherwise take it and lose the code.
            try
            {
                outcome = runCall(line, prax, *agentStub, watchdog);
            }
            catch (const Poco::Exception& e)
            {
                outcome = "error " + std::to_string(e.code()) + " " + Loggable::getExceptionMessage(e);
            }
            catch (const std::exception& e)
            {
                outcome = std::string("error runtime ") + e.what();
            }
            // A copy, so entries that other threads add during the loop wait for the next reply.
            const auto entries = journal->entries();
            std::string lines;
            for (; shown < entries.size(); ++shown)
                lines += "\n" + entries[shown];
            // Outcome, new entries and "end" go out in one print. Events may come between replies
            // but not inside one.
            print(outcome + lines + "\nend");
        }
        // Both watchdogs may be running here: they are woken and joined on the way out.
    }
    print("bye");
    return 0;
}

// The connection manager's side of the login: the recording fake, with the tunnel calls passed
// on to the real link.
class ForwardingManager : public ConnectionManagerPort
{
public:
    ForwardingManager(std::shared_ptr<test::RecordingPorts> fake, std::shared_ptr<ClientPraxConnection> link)
        : mFake(std::move(fake)), mLink(std::move(link))
    {
    }
    void notifyLogin(std::uint32_t userId, const std::string& serverIp) override { mFake->notifyLogin(userId, serverIp); }
    bool isServerConnected(const std::string& serverIp, std::uint32_t id) override
    {
        return mFake->isServerConnected(serverIp, id);
    }
    // This call and addGatewaysPredefinedPolicies bypass the fake, so they reach the real tunnel
    // service.
    void setPraxPort(std::uint16_t port) override { mLink->setPort(port); }
    void addGatewaysPredefinedPolicies(const std::set<std::uint32_t>& ports) override
    {
        mLink->addGatewaysPredefinedPolicies(ports);
    }

private:
    std::shared_ptr<test::RecordingPorts> mFake;
    std::shared_ptr<ClientPraxConnection> mLink;
};

// The session: keep-alive from the fake, the agent's half real.
class ForwardingSession : public SessionPort
{
public:
    ForwardingSession(std::shared_ptr<test::RecordingPorts> fake, std::shared_ptr<AgentSessionLink> agent)
        : mFake(std::move(fake)), mAgent(std::move(agent))
    {
    }
    void insertUser(const KeepAliveUser& user) override { mFake->insertUser(user); }
    void deleteUser(std::uint32_t userId) override { mFake->deleteUser(userId); }
    std::uint32_t getOnlinesUsersCount() const override { return mFake->getOnlinesUsersCount(); }
    std::uint16_t keepAlivePort() const override { return mFake->keepAlivePort(); }
    // Passed to both: the fake is told first, then the real agent link starts the check.
    void startContinuousHealthCheck(std::uint8_t zone) override
    {
        mFake->startContinuousHealthCheck(zone);
        mAgent->startContinuousHealthCheck(zone);
    }
    // Stays with the fake, so a login test does not restart the agent.
    void restartAgentService() override { mFake->restartAgentService(); }

private:
    std::shared_ptr<test::RecordingPorts> mFake;
    std::shared_ptr<AgentSessionLink> mAgent;
};

int runLogin(const std::map<std::string, std::string>& values)
{
    auto journal = std::make_shared<test::Journal>();
    UserInterfaceMessage host(std::make_shared<test::RecordingHost>(journal));
    UserInterfaceMessage::installAsLogReceiver();
    Loggable::fileUiMode();

    ConnectionInfo info;
    const auto zone = static_cast<std::uint8_t>(number(values, "zone", 0));
    const auto userId = static_cast<std::uint32_t>(number(values, "user-id", 1234));
    info.zone.setZoneNumber(zone);
    info.zone.setUserId(userId);
    info.zone.setSequential(true);
    Server server;
    server.setIPv4Bytes({127, 0, 0, 1});
    server.setServerId(7);
    server.setWeight(100);
    server.setEnabled(true);
    server.setName("server 7");
    server.setTunnelPort(static_cast<std::uint16_t>(number(values, "tunnel-port", 0)));
    info.servers.push_back(server);

    auto token = std::make_shared<test::FakeToken>(Utilities::Binary(value(values, "zone-key", std::string(64, '0'))));
    auto fake = std::make_shared<test::RecordingPorts>(journal);
    // Knows just the user of this login, so a watchdog asking for another zone gets no user.
    PrintingControl control({{zone, userId}});
    const auto deadlines = deadlinesOf(values);
    const auto mode = ClientRunningMode::Console;
    auto praxStub = std::make_shared<PraxCGrpcStub>(LoopbackChannel::create(LoopbackService::PraxC), deadlines);
    auto agentStub =
        std::make_shared<ClientAgentGrpcStub>(LoopbackChannel::create(LoopbackService::ClientAgent), deadlines);
    auto prax = std::make_shared<ClientPraxConnection>(mode, control, praxStub);
    auto watchdog = std::make_shared<AgentThreadManager>(control, agentStub);
    // The restart request is printed instead of carried out.
    auto agentSession = std::make_shared<AgentSessionLink>(watchdog, [] { print("restartAgent"); });
    // Both calls come before the login, so it starts with the tunnel's policies removed. If the
    // service cannot be reached, an exception leaves here for main and no login is tried.
    prax->negotiate();
    prax->removeAllPolicies();
    // Shared by the policy and script handlers and printed at the end.
    auto services = std::make_shared<ServiceHandler>();

    // Starts with the fake behind the ports; the assignments below then swap in the real handlers,
    // so they must follow this line.
    ConnectionPorts ports = test::RecordingPorts::bundle(fake, token);
    ports.manager = std::make_shared<ForwardingManager>(fake, prax);
    // One object for the connection and the handlers, so they all look at the same user.
    auto user = std::make_shared<ConnectionUser>(userId);
    ports.user = user;
    ports.tunnel =
        std::make_shared<ZoneTunnelLink>(prax, user, static_cast<std::uint16_t>(number(values, "default-port", 1999)));
    ports.healthCheck =
        std::make_shared<HealthCheckHandler>(agentStub, mode, user, zone, [] { return std::string("alice"); });
    ports.policies = std::make_shared<ZonePolicies>(prax, services, user, zone);
    ports.dnsScripts = std::make_shared<DnsScriptHandler>(agentStub, services, mode, user, zone, ScriptSettings());
    ports.session = std::make_shared<ForwardingSession>(fake, agentSession);

    ConnectionTimings timings;
    // Equal bounds leave no range to choose from: a reconnect wait is 10 milliseconds.
    timings.reconnectWaitMin = timings.reconnectWaitMax = std::chrono::milliseconds(10);
    timings.receiveDeadline = std::chrono::milliseconds(number(values, "receive-deadline-ms", 15000));
    timings.receiveTimeout = std::chrono::milliseconds(100);
    timings.sleepStep = std::chrono::milliseconds(10);
    ReconnectSettings reconnect(false, 0);
    ClientInfoSources sources = ClientInfoSources::system(std::string(8, '\x5a'));
    // Fixed answers replace what the system would report, so these values do not vary with the
    // machine.
    sources.timeZone = [] { return std::string("Europe/Berlin;-60;false"); };
    sources.resolution = [] { return std::string(); };
    sources.defaultBrowser = [] { return std::string("unknown"); };

    auto connection = std::make_unique<Connection>(info, false, mode, ports, reconnect, false, sources, timings);
    connection->run();
    connection->wait();
    // Read before stop and cancel, so the printed code is that of the login and not of the
    // shutdown.
    const auto errorCode = connection->errorCode();
    const bool stop = number(values, "stop", 1) != 0;
    if (stop)
        connection->stop(true, 29, std::string());
    // The connection is cancelled and destroyed before the journal is read, so entries made during
    // the shutdown are printed too. With stop=0 this is the whole shutdown.
    connection->cancel();
    connection.reset();
    for (const auto& entry : journal->entries())
        print(entry);
    print("services " + services->getJsonServices());
    // The login's result is told by this line alone: the exit status is 0 for a failed login as
    // well.
    print("errorCode " + std::to_string(errorCode));
    return 0;
}
} // namespace

// Returns 2 for an unknown mode or an exception that gets this far, with the reason on standard
// error.
int main(int argc, char** argv)
{
    try
    {
        const std::string mode = argc > 1 ? argv[1] : "";
        // Parsed before the mode is looked at, so a word without '=' is reported as such even when
        // the mode is unknown. With no arguments the map is empty and the usage text follows.
        const auto values = parseArguments(argc, argv, 2);
        if (mode == "calls")
            return runCalls(values);
        if (mode == "login")
            return runLogin(values);
        std::cerr << "usage: links_driver calls|login KEY=VALUE..." << std::endl;
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "links_driver: " << e.what() << std::endl;
        return 2;
    }
}
