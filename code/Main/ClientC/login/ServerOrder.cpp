#include "login/ServerOrder.h"

#include <algorithm>

#include "Utilities/RandomRange.h"

namespace quilox
{
std::uint32_t ServerOrder::secureDraw(std::uint32_t total)
{
    return qcl::uniformRandomInRange<std::uint32_t>(0, total - 1);
}

std::vector<Server> ServerOrder::order(const ConnectionInfo& info, const Draw& draw)
{
    std::vector<Server> servers;
    std::copy_if(info.servers.begin(), info.servers.end(), std::back_inserter(servers),
                 [](const Server& server) { return server.isEnabled(); });
    if (info.zone.isSequential() || servers.empty())
        return servers;
    std::stable_sort(servers.begin(), servers.end(),
                     [](const Server& a, const Server& b) { return a.weight() > b.weight(); });

    std::uint32_t total = 0;
    for (const auto& server : servers)
        total += server.weight();
    std::vector<bool> drawn(servers.size(), false);
    std::vector<Server> ordered;
    for (const auto& position : servers)
    {
        if (position.weight() == 0)
        {
            ordered.push_back(position);
            continue;
        }
        const std::uint32_t r = std::min(draw(total), total - 1);
        std::uint32_t high = total;
        for (std::size_t i = 0; i < servers.size(); ++i)
        {
            if (drawn[i] || servers[i].weight() == 0)
                continue;
            const std::uint32_t low = high - servers[i].weight();
            if (r >= low)
            {
                ordered.push_back(servers[i]);
                drawn[i] = true;
                total -= servers[i].weight();
                break;
            }
            high = low;
        }
    }
    return ordered;
}
} // namespace quilox
