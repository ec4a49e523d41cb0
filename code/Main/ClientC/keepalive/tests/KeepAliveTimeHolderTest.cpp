// The time holder's counts and expiry, and the keep-alive settings with their bounds.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "clientinfo/ClientRunningMode.h"
#include "Config/ConfigFile.h"
#include "keepalive/KeepAliveSettings.h"
#include "keepalive/KeepAliveTimeHolder.h"

namespace quilox
{
namespace
{
KeepAliveTimeHolder::UserInfo user(std::uint32_t id, bool enabled = true)
{
    KeepAliveTimeHolder::UserInfo info;
    info.userId = id;
    info.zone = 1;
    info.hmac = std::string(16, 'h');
    info.serverIp = "10.0.0.1";
    info.enabled = enabled;
    return info;
}

// Sender passes until the user is lost; the number of keep-alives sent before.
int sendsBeforeExpiry(KeepAliveTimeHolder& holder, std::uint32_t id)
{
    // Each Alive result stands for one keep-alive sent, so the index at the first other result is
    // the number of sends. The bound of 1000 lies well above the largest expected limit, 254, and
    // turns a user who is never lost into -1 instead of an endless loop.
    for (int sends = 0; sends < 1000; ++sends)
    {
        if (holder.isUserExpiredTime(id) != KeepAliveTimeHolder::Expiry::Alive)
            return sends;
    }
    return -1;
}

TEST(KeepAliveTimeHolderTest, UsersAreLostAfterCeilOfTimeoutOverIntervalSends)
{
    struct Row
    {
        std::uint16_t interval;
        std::uint16_t timeout;
        int sends;
    };
    // The limit is the time-out divided by the interval, rounded up: 91 / 15 gives 7 and 89 / 15
    // gives 6. It is at least 1 (15/0) and at most 254, so 509 / 2, rounded up to 255, still
    // yields 254. An interval of 0 counts as 1, hence 90 sends for 0/90.
    const Row rows[] = {
        {15, 90, 6},  {15, 91, 7},  {15, 89, 6},   {30, 15, 1},     {15, 0, 1},       {0, 90, 90},
        {1, 600, 254}, {1, 254, 254}, {1, 255, 254}, {1, 65535, 254}, {65535, 65535, 1}, {2, 509, 254},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.interval) + "/" + std::to_string(row.timeout));
        KeepAliveTimeHolder holder(ClientRunningMode::Console);
        holder.setKeepAliveInterval(row.interval);
        holder.setKeepAliveTimeout(row.timeout);
        holder.insertUser(7, user(7));
        EXPECT_EQ(sendsBeforeExpiry(holder, 7), row.sends);
        // Asking again after the loss still says Expired and adds no send, as the sent count below
        // confirms.
        EXPECT_EQ(holder.isUserExpiredTime(7), KeepAliveTimeHolder::Expiry::Expired);
        KeepAliveTimeHolder::UserInfo info;
        ASSERT_TRUE(holder.findUser(7, info));
        EXPECT_EQ(info.sent, static_cast<std::uint64_t>(row.sends));
        // A user lost by count keeps a plain number in missed; the kExpired mark belongs to the
        // late answer tested below.
        EXPECT_NE(info.missed, KeepAliveTimeHolder::kExpired);
    }
}

TEST(KeepAliveTimeHolderTest, AnswersReviveAndALateAnswerExpires)
{
    KeepAliveTimeHolder holder(ClientRunningMode::Console, std::chrono::milliseconds(10));
    holder.setKeepAliveInterval(1);
    holder.setKeepAliveTimeout(3);
    holder.insertUser(7, user(7));
    // Ten passes are well over the limit of 3, so the user stays alive only because each answer
    // sets missed back to 0.
    for (int pass = 0; pass < 10; ++pass)
    {
        EXPECT_EQ(holder.isUserExpiredTime(7), KeepAliveTimeHolder::Expiry::Alive);
        holder.updateUserTime(7);
    }
    KeepAliveTimeHolder::UserInfo info;
    holder.findUser(7, info);
    EXPECT_EQ(info.received, 10u);
    EXPECT_EQ(info.missed, 0);

    // More than the time-out after the last answer: expired at the next pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // With 10 ms seconds the time-out of 3 is 30 ms, and the sleep lasted at least 60. This answer
    // therefore does not revive the user but marks it, and the next pass reports it.
    holder.updateUserTime(7);
    holder.findUser(7, info);
    EXPECT_EQ(info.missed, KeepAliveTimeHolder::kExpired);
    EXPECT_EQ(holder.isUserExpiredTime(7), KeepAliveTimeHolder::Expiry::Expired);
}

TEST(KeepAliveTimeHolderTest, UnknownAndDisabledUsersAreNeitherKeptNorLost)
{
    KeepAliveTimeHolder holder(ClientRunningMode::Console);
    EXPECT_EQ(holder.isUserExpiredTime(5), KeepAliveTimeHolder::Expiry::Skipped);
    // An answer for an id that is not registered must not create an entry, so the count stays 0.
    holder.updateUserTime(5);
    EXPECT_EQ(holder.getOnlinesUsersCount(), 0u);

    // At this time-out the limit is a single send, so an enabled user would be lost on the second
    // pass. Five skipped passes show that a disabled one is not counted at all.
    holder.setKeepAliveTimeout(1);
    holder.insertUser(8, user(8, false));
    for (int pass = 0; pass < 5; ++pass)
        EXPECT_EQ(holder.isUserExpiredTime(8), KeepAliveTimeHolder::Expiry::Skipped);
    KeepAliveTimeHolder::UserInfo info;
    holder.findUser(8, info);
    EXPECT_EQ(info.sent, 0u);
}

TEST(KeepAliveTimeHolderTest, RegistryKeepsTheFirstEntryAndAnswersByIdAndAddress)
{
    KeepAliveTimeHolder holder(ClientRunningMode::Console);
    holder.insertUser(7, user(7));
    // The same id with another zone and address: the second insert is ignored as a whole, so zone
    // 1 and the first address remain.
    KeepAliveTimeHolder::UserInfo other = user(7);
    other.zone = 4;
    other.serverIp = "10.0.0.2";
    holder.insertUser(7, other);
    EXPECT_EQ(holder.getUserZone(7), 1);
    // 255 is the answer for an id that has no entry.
    EXPECT_EQ(holder.getUserZone(8), 255);
    EXPECT_TRUE(holder.isServerIpExists("10.0.0.1"));
    EXPECT_FALSE(holder.isServerIpExists("10.0.0.2"));
    EXPECT_FALSE(holder.isServerIpExists(""));
    holder.deleteUser(7);
    EXPECT_FALSE(holder.isServerIpExists("10.0.0.1"));
    EXPECT_EQ(holder.getAllUsers().size(), 0u);
}

class KeepAliveSettingsTest : public ::testing::Test
{
protected:
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    KeepAliveSettingsTest()
        : path(std::filesystem::temp_directory_path() / ("keep-alive-" + std::to_string(::getpid()) + ".ini"))
    {
    }
    ~KeepAliveSettingsTest() override { std::filesystem::remove(path); }

    KeepAliveSettings read(const std::string& section)
    {
        // Opening the stream truncates the file, so nothing from the previous row is left. The
        // temporary stream closes at the end of the statement, which flushes the text before
        // ConfigFile reads it.
        std::ofstream(path) << "[KeepAlive]\n" << section;
        ConfigFile config(path.wstring());
        config.readOptions();
        return KeepAliveSettings(config);
    }

    std::filesystem::path path;
};

TEST_F(KeepAliveSettingsTest, DefaultsAndRefusedValues)
{
    struct Row
    {
        const char* section;
        std::uint16_t interval;
        std::uint16_t timeout;
        bool nat;
        std::uint16_t natInterval;
        std::uint16_t port;
    };
    // A refused value falls back to its own default and leaves the others alone. Interval 0, 70000
    // and port 65536 are refused, while port 65535 and time-out 0 are kept, so zero is valid for
    // the time-out but not for the two intervals.
    const Row rows[] = {
        {"", 15, 90, true, 5, 894},
        {"Interval=0\nTimeout=600\n", 15, 600, true, 5, 894},
        {"Interval=1\nTimeout=600\nNATKeepAliveEnable=false\nNATKeepAliveInterval=9\nPort=40000\n", 1, 600, false, 9,
         40000},
        {"Port=65536\n", 15, 90, true, 5, 894},
        {"Port=65535\n", 15, 90, true, 5, 65535},
        {"Port=-1\nInterval=70000\nTimeout=-5\nNATKeepAliveInterval=0\n", 15, 90, true, 5, 894},
        {"Timeout=0\n", 15, 0, true, 5, 894},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.section);
        const KeepAliveSettings settings = read(row.section);
        EXPECT_EQ(settings.interval(), row.interval);
        EXPECT_EQ(settings.deadLine(), row.timeout);
        EXPECT_EQ(settings.natEnabled(), row.nat);
        EXPECT_EQ(settings.natInterval(), row.natInterval);
        EXPECT_EQ(settings.port(), row.port);
    }
}

TEST_F(KeepAliveSettingsTest, PortZeroPicksAFreePort)
{
    const KeepAliveSettings settings = read("Port=0\n");
    // The number depends on the machine, so the test can only ask for one that is not zero.
    EXPECT_GT(settings.port(), 0);
}
} // namespace
} // namespace quilox
