// Arbitrary configuration messages from the server to the handlers behind the links: health
// checks, server access policies with gateways and keys, advanced and modern policies, host
// records and scripts. Nothing may crash, hang or run a command; the agent is a recording fake
// and gateway probes answer at once.

#include <cstddef>
#include <cstdint>

#include "links/ClientControl.h"
#include "checks/DnsScriptHandler.h"
#include "framing/tests/FrameTestSupport.h"
#include "checks/HealthCheckHandler.h"
#include "links/tests/LinkFakes.h"
#include "policies/ZonePolicies.h"

using namespace quilox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static test::NoControl control;
    static auto link = std::make_shared<ClientPraxConnection>(ClientRunningMode::WithoutAgent, control,
                                                              std::make_shared<PraxCGrpcStub>(test::nowhere()));
    static auto agent = std::make_shared<test::RecordingAgent>();
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    // Bodies past the frame limit are not what the receive loop hands over.
    if (size > 65536)
        return 0;
    const Message message = test::messageWith(FrameType::HealthCheck, test::toBytes(data + 1, size - 1));

    auto services = std::make_shared<ServiceHandler>();
    PolicyLimits limits;
    limits.maxRecordsPerModernPolicy = 4096;
    limits.maxRecordsPerLogin = 16384;
    const auto user = std::make_shared<ConnectionUser>(1);
    ZonePolicies policies(link, services, user, 0, limits, [](const std::vector<AddressV4>& addresses, int) {
        std::vector<PortChecker::Result> results;
        for (std::size_t i = 0; i < addresses.size(); ++i)
            results.emplace_back(addresses[i].ip % 2 == 0, "closed");
        return results;
    });
    HealthCheckHandler health(agent, ClientRunningMode::Console, user, 0, [] { return std::string("fuzz"); });
    DnsScriptHandler dns(agent, services, ClientRunningMode::Console, user, 0, ScriptSettings(),
                         [](const std::string&) { return true; });
    agent->dnsRequests.clear();
    agent->checkRequests.clear();
    agent->commandRequests.clear();
    agent->continuousRequests.clear();
    agent->calls.clear();

    std::uint32_t count = 0;
    switch (selector % 6)
    {
    case 0:
        health.parseMessage(message, count);
        try
        {
            health.apply();
        }
        catch (const AgentNoResponseException&)
        {
        }
        health.continuousCheck();
        health.stopContinuousCheck();
        break;
    case 1:
        policies.parseServerAccessPolicyMessage(message, count, "10.0.0.1", 1999, 1, 0);
        policies.applyServerAccessPolicyKeys(message, "10.0.0.2", "10.0.0.1", 1);
        policies.prepareServices();
        policies.getJsonServices();
        break;
    case 2:
        policies.appendModernPolicies(message, true, count);
        break;
    case 3:
        policies.appendAdvancedPolicies(message, false, count);
        break;
    case 4:
        dns.parseDnsMessage(message, count);
        dns.applyDns(0);
        dns.removeAppliedDnses(0);
        services->prepare();
        break;
    default:
        dns.parseScriptMessage(message, count);
        dns.applyScripts();
        break;
    }
    return 0;
}
