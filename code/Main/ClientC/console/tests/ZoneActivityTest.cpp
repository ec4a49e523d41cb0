#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/UiHost.h"
#include "notices/UserInterfaceMessage.h"
#include "console/ZoneActivity.h"

namespace quilox
{
namespace
{
constexpr unsigned C = MessageID::Connecting;
constexpr unsigned D = MessageID::Disconnected;
constexpr unsigned S = MessageID::ChangeUiStateToDisconnected;
constexpr unsigned R = MessageID::ChangeUiStateToReconnected;

struct Sequence
{
    const char* what;
    std::vector<std::pair<unsigned, std::uint8_t>> notices;
    // The notices (0-based) after which the program is asked to end.
    std::vector<std::size_t> ends;
};

TEST(ZoneActivityTest, EndsOnceEveryZoneHasEnded)
{
    const std::vector<Sequence> sequences = {
        {"one zone gives up", {{C, 0}, {D, 0}}, {1}},
        {"refused key: two disconnected for one zone while another connects",
         {{C, 0}, {C, 1}, {D, 0}, {D, 0}, {D, 1}},
         {4}},
        {"disconnected of a zone never seen", {{C, 0}, {D, 3}, {D, 0}}, {2}},
        {"agent's disconnect of the only zone (the cancelled connection says nothing more)", {{C, 2}, {S, 2}}, {1}},
        {"agent's disconnect of one of two zones", {{C, 0}, {C, 1}, {S, 1}, {D, 0}}, {3}},
        {"late disconnected after the stop ends nothing again", {{C, 0}, {S, 0}, {D, 0}}, {1}},
        {"late connecting of the cancelled connection does not revive the zone", {{C, 0}, {C, 1}, {S, 0}, {C, 0}, {D, 1}}, {4}},
        {"reconnect: the zone stays active between the stop and the new connection",
         {{C, 0}, {R, 0}, {C, 0}, {D, 0}},
         {3}},
        {"reconnect after the manager's stop brings the zone back", {{C, 0}, {C, 1}, {S, 0}, {R, 0}, {D, 1}, {C, 0}, {D, 0}}, {6}},
        {"exit stops every zone", {{C, 0}, {C, 5}, {S, 0}, {S, 5}}, {3}},
        {"zones 7 and 15 apart (zone numbers keep four bits)", {{C, 7}, {C, 15}, {D, 7}, {D, 0x1f}}, {3}},
        {"other notices change nothing", {{C, 0}, {MessageID::Connected, 0}, {MessageID::Log, 0}, {D, 0}}, {3}},
        {"a zone that connects again after ending counts again", {{C, 0}, {D, 0}, {C, 0}, {D, 0}}, {1, 3}},
    };
    for (const auto& sequence : sequences)
    {
        ZoneActivity activity;
        std::vector<std::size_t> ends;
        for (std::size_t i = 0; i < sequence.notices.size(); ++i)
            if (activity.notice(sequence.notices[i].first, sequence.notices[i].second))
                ends.push_back(i);
        EXPECT_EQ(sequence.ends, ends) << sequence.what;
        EXPECT_EQ(0u, activity.activeZones()) << sequence.what;
    }
}

TEST(ZoneActivityTest, ConsoleHostEndsOnTheManagersStop)
{
    int ends = 0;
    std::ostringstream out;
    auto host = std::make_shared<UiHost>([&ends] { ++ends; }, out);
    UserInterfaceMessage installed(host);
    UserInterfaceMessage::connecting(0);
    UserInterfaceMessage::connecting(1);
    UserInterfaceMessage::disconnected(1);
    UserInterfaceMessage::disconnected(1);
    EXPECT_EQ(0, ends);
    EXPECT_EQ(1, host->activeZones());
    UserInterfaceMessage::changeUiStateToDisconnected(0);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(0, host->activeZones());
    UserInterfaceMessage none(nullptr);
}
} // namespace
} // namespace quilox
