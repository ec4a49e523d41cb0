// Client options and server neighbours written to a virtual token and read back from its file.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/ClientOptionsHandler.h"
#include "clientinfo/ClientRunningMode.h"
#include "options/LoginOptions.h"
#include "QuiloxToken.h"
#include "QuiloxTokenManager.h"
#include "options/ServerNeighborHandler.h"
#include "tokens/TokenAccessPort.h"
#include "VirtualTokenFiles.h"
#include "Zone.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
constexpr std::uint8_t kZone = 2;

Message frame(Message::Type type, const google::protobuf::Message& payload)
{
    Message message(type);
    message.setPayload(payload);
    return message;
}

Server stored(std::uint8_t zone, std::uint32_t id)
{
    Server s;
    s.setKind(1);
    s.setZoneNumber(zone);
    s.setEnabled(true);
    s.setWeight(10);
    s.setServerId(id);
    s.setName("s" + std::to_string(id));
    s.setIPv4Bytes({10, 0, zone, static_cast<std::uint8_t>(id)});
    s.setTunnelPort(999);
    return s;
}

void addNeighbor(messages::ServerNeighborMessage& message, const Server& like)
{
    auto* neighbor = message.add_servers();
    neighbor->set_version(like.kind());
    neighbor->set_weight(like.weight());
    neighbor->set_id(like.serverId());
    neighbor->set_name(like.name());
    neighbor->mutable_address()->set_type(like.addressKind());
    const auto ip = like.ipv4Bytes();
    neighbor->mutable_address()->set_address(std::string(ip.begin(), ip.end()));
    neighbor->set_prax_port(like.tunnelPort());
}

class TokenOptionsTest : public ::testing::Test, public TokenAccessPort
{
protected:
    void SetUp() override
    {
        path = dir.file("options.usf");
        QuiloxTokenManager::instance().createVirtualToken(TestFiles::wide(path), TestFiles::serial(0x21), L"1234");
        token = QuiloxTokenManager::instance().attach(TestFiles::wide(path), TokenLib::Token::Virtual);
        ASSERT_NE(token, nullptr);
        token->open();
        token->getRawToken()->init(Utilities::Binary());
        std::vector<Zone> zones(2);
        zones[0].setZoneNumber(1);
        zones[1].setZoneNumber(kZone);
        zones[1].setSequential(true);
        token->writeZones(zones);
        token->writeBitwiseFields();
    }
    void TearDown() override { QuiloxTokenManager::release(); }

    std::recursive_mutex& getMutex() override { return QuiloxTokenManager::instance().getMutex(); }
    QuiloxToken* currentToken() override { return token; }

    // A fresh wrapper over the token file, reading what was stored.
    std::unique_ptr<QuiloxToken> reread()
    {
        raw = std::make_unique<TokenLib::VirtualToken>(TestFiles::wide(path));
        auto again = std::make_unique<QuiloxToken>(raw.get());
        again->open();
        return again;
    }

    void storeServers(const std::vector<Server>& servers)
    {
        token->writeServers(servers);
        token->writeBitwiseFields();
    }

    ScratchDirectory dir;
    std::string path;
    QuiloxToken* token = nullptr;
    std::unique_ptr<TokenLib::VirtualToken> raw;
};

TEST_F(TokenOptionsTest, LockFlagAndPinPolicyAreWrittenToTheToken)
{
    messages::ClientOptionsMessage options;
    options.set_enable_keep_alive(false);
    options.set_lock_token(true);
    options.set_force_change_pin(true);
    options.mutable_pin_policy()->set_force_pin_complexity(true);
    options.mutable_pin_policy()->set_min_pin_length(0x108);  // low byte 8
    options.set_enable_notify_updates(true);
    options.set_update_url("http://elsewhere");

    ClientOptionsHandler handler(ClientRunningMode::Console, *this);
    handler.parseMessage(frame(FrameType::ClientOptions, options));
    EXPECT_FALSE(handler.isKeepAliveEnabled());
    EXPECT_TRUE(handler.forceChangePin());
    EXPECT_EQ(handler.getMinPinLength(), 8);
    EXPECT_TRUE(handler.isNotifyUpdatesEnabled());
    EXPECT_EQ(handler.getUpdateUrl(), "");
    EXPECT_TRUE(handler.mustPinPolicyUpdated());
    handler.apply();
    EXPECT_FALSE(handler.mustPinPolicyUpdated());

    auto stored = reread();
    EXPECT_TRUE(stored->isTokenLocked());
    EXPECT_TRUE(stored->getForceChangePIN());
    EXPECT_TRUE(stored->getForcePinComplexity());
    EXPECT_EQ(stored->getMinPinLength(), 8);

    // Unlocked again; a message without PIN policy keeps the handler's defaults.
    messages::ClientOptionsMessage plain;
    ClientOptionsHandler second(ClientRunningMode::Console, *this);
    second.parseMessage(frame(FrameType::ClientOptions, plain));
    EXPECT_FALSE(second.forcePinComplexity());
    EXPECT_EQ(second.getMinPinLength(), 0);
    second.apply();
    stored = reread();
    EXPECT_FALSE(stored->isTokenLocked());
    EXPECT_FALSE(stored->getForceChangePIN());
    EXPECT_EQ(stored->getMinPinLength(), 0);
}

TEST_F(TokenOptionsTest, AutoLoginTokensAreNeverForcedAndModeThreeWritesNothing)
{
    token->getRawToken()->setAutoLogin(L"1234", Utilities::Binary(16, 0x5A));
    messages::ClientOptionsMessage options;
    options.set_force_change_pin(true);
    options.set_lock_token(true);
    ClientOptionsHandler handler(ClientRunningMode::WithoutAgent, *this);
    handler.parseMessage(frame(FrameType::ClientOptions, options));
    EXPECT_FALSE(handler.forceChangePin());
    handler.apply();
    EXPECT_FALSE(reread()->isTokenLocked());
}

TEST_F(TokenOptionsTest, APinLengthTheTokenCannotHoldIsLoggedNotThrown)
{
    messages::ClientOptionsMessage options;
    options.mutable_pin_policy()->set_min_pin_length(40);
    ClientOptionsHandler handler(ClientRunningMode::Console, *this);
    handler.parseMessage(frame(FrameType::ClientOptions, options));
    EXPECT_NO_THROW(handler.apply());
    EXPECT_EQ(reread()->getMinPinLength(), 0);
}

TEST_F(TokenOptionsTest, ServerListsAndSelectionModes)
{
    const std::vector<Server> before{stored(kZone, 1), stored(1, 7), stored(kZone, 2), stored(1, 8)};
    struct Row
    {
        const char* name;
        std::vector<Server> neighbours;
        std::uint32_t mode;
        bool changed;
        std::vector<std::uint32_t> ids;  // the token's servers afterwards
        bool sequential;
    };
    Server otherName = stored(kZone, 2);
    otherName.setName("renamed");
    Server disabled = stored(kZone, 1);
    disabled.setEnabled(false);  // not compared
    const std::vector<Row> rows = {
        {"same list, same mode", {stored(kZone, 1), stored(kZone, 2)}, 1, false, {1, 7, 2, 8}, true},
        {"same list but the enabled bit", {disabled, stored(kZone, 2)}, 1, false, {1, 7, 2, 8}, true},
        {"same list, other mode", {stored(kZone, 1), stored(kZone, 2)}, 0, true, {1, 7, 2, 8}, false},
        {"renamed server", {stored(kZone, 1), otherName}, 1, true, {1, 2, 7, 8}, true},
        {"other order", {stored(kZone, 2), stored(kZone, 1)}, 1, true, {2, 1, 7, 8}, true},
        {"shorter list", {stored(kZone, 3)}, 1, true, {3, 7, 8}, true},
        {"empty list", {}, 1, true, {7, 8}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        storeServers(before);
        std::vector<Zone> zones;
        token->readZones(zones);
        zones[1].setSequential(true);
        token->writeZones(zones);
        token->writeBitwiseFields();

        messages::ServerNeighborMessage message;
        for (const Server& s : row.neighbours)
            addNeighbor(message, s);
        message.set_server_selection_mode(row.mode);
        ServerNeighborHandler handler(100, kZone, ClientRunningMode::Console, *this);
        handler.parseMessage(frame(FrameType::ServerNeighbor, message));
        handler.apply();
        EXPECT_EQ(handler.changed(), row.changed);

        auto again = reread();
        std::vector<Server> servers;
        again->readServers(servers);
        std::vector<std::uint32_t> ids;
        for (const Server& s : servers)
            ids.push_back(s.serverId());
        EXPECT_EQ(ids, row.ids);
        std::vector<Zone> storedZones;
        again->readZones(storedZones);
        ASSERT_EQ(storedZones.size(), 2u);
        EXPECT_EQ(storedZones[1].isSequential(), row.sequential);
        EXPECT_FALSE(storedZones[0].isSequential());
    }
}

TEST_F(TokenOptionsTest, NeighbourRecordsAsStored)
{
    messages::ServerNeighborMessage message;
    auto* neighbor = message.add_servers();
    neighbor->set_version(0x13);                 // low 4 bits: 3
    neighbor->set_weight(200);                   // low 7 bits: 72
    neighbor->set_id(0xA1B2C3D4);
    neighbor->set_name(std::string(40, 'n'));    // cut to 32 bytes
    neighbor->mutable_address()->set_type(2);
    neighbor->mutable_address()->set_address("gw.example.test");
    neighbor->set_prax_port(0x12345);            // low 16 bits
    // The server's texts lose their control characters; an address of four bytes is kept whole.
    auto* texts = message.add_servers();
    texts->set_name("back\x1b[2J\r\nup\x7f");
    texts->mutable_address()->set_type(2);
    texts->mutable_address()->set_address("gw\a\x1b]0;x\x07.example");
    auto* binary = message.add_servers();
    binary->set_name("v4");
    binary->mutable_address()->set_type(0);
    binary->mutable_address()->set_address(std::string("\n\0\x1b\x7f", 4));
    ServerNeighborHandler handler(100, kZone, ClientRunningMode::Console, *this);
    handler.parseMessage(frame(FrameType::ServerNeighbor, message));
    handler.apply();

    std::vector<Server> servers;
    reread()->readServers(servers);
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[1].name(), "back[2Jup");
    EXPECT_EQ(servers[1].addressText(), "gw]0;x.example");
    EXPECT_EQ(servers[2].ipv4Bytes(), (std::array<std::uint8_t, 4>{10, 0, 0x1b, 0x7f}));
    const Server& s = servers[0];
    EXPECT_EQ(s.bytes()[0], 0x80 | (kZone << 4) | 3);
    EXPECT_EQ(s.bytes()[1], 72);
    EXPECT_EQ(s.serverId(), 0xA1B2C3D4u);
    EXPECT_EQ(s.name(), std::string(32, 'n'));
    EXPECT_EQ(s.addressKind(), 2);
    EXPECT_EQ(s.addressText(), "gw.example.test");
    EXPECT_EQ(s.tunnelPort(), 0x2345);
}

TEST_F(TokenOptionsTest, ACombinedListOverTwelveKeepsThisZonesNewest)
{
    std::vector<Server> before;
    for (std::uint32_t id = 20; id < 28; ++id)
        before.push_back(stored(1, id));  // eight servers of another zone
    before.push_back(stored(kZone, 1));
    storeServers(before);

    struct Row
    {
        std::uint32_t mine;
        std::size_t others;
    };
    for (const Row row : {Row{6, 6}, Row{12, 0}, Row{15, 0}, Row{4, 8}})
    {
        SCOPED_TRACE(row.mine);
        storeServers(before);
        messages::ServerNeighborMessage message;
        for (std::uint32_t id = 100; id < 100 + row.mine; ++id)
            addNeighbor(message, stored(kZone, id));
        LoginOptions options(std::make_shared<ConnectionUser>(100), kZone, ClientRunningMode::Console, *this);
        options.parseServerNeighbors(frame(FrameType::ServerNeighbor, message));
        options.applyServerNeighbors();

        std::vector<Server> servers;
        reread()->readServers(servers);
        ASSERT_EQ(servers.size(), std::min<std::size_t>(12, row.mine + row.others));
        for (std::size_t i = 0; i < servers.size(); ++i)
        {
            const std::uint32_t expected =
                i < std::min<std::size_t>(row.mine, 12) ? 100 + static_cast<std::uint32_t>(i)
                                                        : 20 + static_cast<std::uint32_t>(i - row.mine);
            EXPECT_EQ(servers[i].serverId(), expected);
        }
    }
}
} // namespace
} // namespace quilox
