/*
 * Chooses an access address for each gateway and returns it with log texts for the caller. select
 * decides for one gateway and calls the supplied probe only when there are several addresses;
 * selectAll runs select in one task per gateway and gathers the results in input order. The tasks
 * share the gateways and the probe by reference, so the probe must bear concurrent calls.
 */
#include "policies/GatewaySelection.h"

#include <future>
#include <system_error>

#include "Config/Loggable.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
std::string text(const AddressV4& address)
{
    return address.toString(AddressV4::Type::NetworkOrder);
}
} // namespace

GatewaySelection::AccessResult GatewaySelection::select(const messages::GatewayInfo& gateway,
                                                        const AddressV4& defaultAddress, const Probe& probe)
{
    AccessResult result;
    result.gatewayId = gateway.id();
    const std::string id = std::to_string(gateway.id());
    const auto& addresses = gateway.access_addresses();
    if (addresses.empty())
    {
        result.address = defaultAddress;
        result.logText = Loggable::format(
            "Gateway with id [%s] does not have any access address. Access address was set to [%s].", id,
            text(defaultAddress));
        return result;
    }
    if (addresses.size() == 1)
    {
        result.address = AddressV4(addresses[0].ip(), static_cast<std::uint16_t>(addresses[0].port()));
        result.logText = Loggable::format("Gateway with id [%s] just has one access address and set to [%s].", id,
                                          text(result.address));
        return result;
    }
    // The two lists run in parallel: candidates keep the gateway's own port and are what gets
    // returned, while probes hold the same IPs with the probe port. An address with port 4500 is
    // tried on 892 but returned with 4500.
    std::vector<AddressV4> candidates;
    std::vector<AddressV4> probes;
    for (const auto& address : addresses)
    {
        candidates.emplace_back(address.ip(), static_cast<std::uint16_t>(address.port()));
        probes.emplace_back(address.ip(), kProbePort);
    }
    const auto checks = probe(probes, kProbeTimeoutMs);
    // Message order decides, not speed of reply: if the first of three fails and the others
    // answer, the second wins and failedChecks holds one line. The double bound copes with a probe
    // that returns more or fewer results than it was asked for.
    for (std::size_t i = 0; i < checks.size() && i < candidates.size(); ++i)
    {
        if (checks[i].first)
        {
            result.address = candidates[i];
            result.logText = Loggable::format("Set gateway access address for gateway id [%s] to [%s].", id,
                                              text(candidates[i]));
            return result;
        }
        result.failedChecks.push_back(Loggable::format("Failed to check access address [%s] for gateway [%s]: [%s]",
                                                       text(candidates[i]), id, checks[i].second));
    }
    result.address = defaultAddress;
    result.logText = Loggable::format(
        "Failed to find any gateway access for gateway [%s]. Setting access address to [%s].", id,
        text(defaultAddress));
    return result;
}

std::vector<GatewaySelection::AccessResult> GatewaySelection::selectAll(
    const std::vector<messages::GatewayInfo>& gateways, const AddressV4& defaultAddress, const Probe& probe)
{
    std::vector<std::future<AccessResult>> tasks;
    tasks.reserve(gateways.size());
    for (const auto& gateway : gateways)
    {
        auto task = [&gateway, defaultAddress, &probe] { return select(gateway, defaultAddress, probe); };
        try
        {
            tasks.push_back(std::async(std::launch::async, task));
        }
        catch (const std::system_error&)
        {
            // When no thread can be started, the deferred task runs inside get() on the calling
            // thread, so the gateway is still handled.
            tasks.push_back(std::async(std::launch::deferred, task));
        }
    }
    std::vector<AccessResult> results;
    results.reserve(tasks.size());
    // Every task is awaited even when one failed, so none outlives its inputs.
    std::exception_ptr failure;
    for (auto& task : tasks)
    {
        try
        {
            results.push_back(task.get());
        }
        catch (...)
        {
            // The first failure is kept for the rethrow; the results already gathered are then
            // dropped.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return results;
}
} // namespace quilox
