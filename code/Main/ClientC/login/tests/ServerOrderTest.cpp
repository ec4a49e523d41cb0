#include <gtest/gtest.h>

#include "login/ServerOrder.h"

namespace quilox
{
namespace
{
Server serverOf(std::uint32_t id, std::uint8_t weight, bool enabled = true)
{
    Server server;
    server.setServerId(id);
    server.setWeight(weight);
    server.setEnabled(enabled);
    return server;
}

std::vector<std::uint32_t> idsOf(const std::vector<Server>& servers)
{
    std::vector<std::uint32_t> ids;
    for (const auto& s : servers)
        ids.push_back(s.serverId());
    return ids;
}

ConnectionInfo zoneOf(bool sequential, std::vector<Server> servers)
{
    ConnectionInfo info;
    info.zone.setSequential(sequential);
    info.servers = std::move(servers);
    return info;
}

TEST(ServerOrderTest, Orders)
{
    const auto lowest = [](std::uint32_t) { return 0u; };
    const auto highest = [](std::uint32_t total) { return total - 1; };
    struct Case
    {
        const char* name;
        ConnectionInfo info;
        ServerOrder::Draw draw;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"sequential keeps stored order, active only",
         zoneOf(true, {serverOf(1, 5), serverOf(2, 90, false), serverOf(3, 100)}), highest, {1, 3}},
        {"all inactive", zoneOf(false, {serverOf(1, 5, false), serverOf(2, 9, false)}), highest, {}},
        {"weight 100 before 0 whatever the draw", zoneOf(false, {serverOf(1, 0), serverOf(2, 100)}), lowest, {2, 1}},
        {"highest draw takes the heaviest", zoneOf(false, {serverOf(1, 10), serverOf(2, 60), serverOf(3, 30)}),
         highest, {2, 3, 1}},
        {"lowest draw takes the lightest", zoneOf(false, {serverOf(1, 10), serverOf(2, 60), serverOf(3, 30)}), lowest,
         {1, 3, 2}},
        {"zero weights last in sorted order", zoneOf(false, {serverOf(1, 0), serverOf(2, 0), serverOf(3, 1)}), lowest,
         {3, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, idsOf(ServerOrder::order(c.info, c.draw))) << c.name;
}

TEST(ServerOrderTest, DrawRangesFollowTheWeights)
{
    // Weights 60, 30, 10: values 40..99 pick the first, 10..39 the second, 0..9 the third.
    const auto info = zoneOf(false, {serverOf(1, 10), serverOf(2, 60), serverOf(3, 30)});
    for (std::uint32_t r : {0u, 9u, 10u, 39u, 40u, 99u})
    {
        bool first = true;
        const auto order = ServerOrder::order(info, [&](std::uint32_t total) {
            const std::uint32_t value = first ? r : total - 1;
            first = false;
            return value;
        });
        const std::uint32_t expected = r >= 40 ? 2 : r >= 10 ? 3 : 1;
        EXPECT_EQ(expected, order.front().serverId()) << r;
        EXPECT_EQ(3u, order.size());
    }
}

TEST(ServerOrderTest, SecureDrawStaysInRange)
{
    for (int i = 0; i < 200; ++i)
        EXPECT_LT(ServerOrder::secureDraw(7), 7u);
}

TEST(ServerRecordTest, NamesWithoutZeroByteStayInsideTheirField)
{
    Server server;
    auto& bytes = server.bytes();
    std::fill(bytes.begin() + 6, bytes.begin() + 38, 'n');
    std::fill(bytes.begin() + 38, bytes.end(), 'a');
    bytes[38] = Server::HostName;
    EXPECT_EQ(std::string(32, 'n'), server.name());
    EXPECT_EQ(std::string(32, 'a'), server.addressText());
}
} // namespace
} // namespace quilox
