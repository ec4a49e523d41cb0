#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "FakeScanner.h"
#include "TokenExceptions.h"
#include "TokenIdentity.h"
#include "TokenManager.h"
#include "VirtualTokenFiles.h"

using TokenLib::Token;
using TokenLib::TokenManager;

namespace {

// Events the callbacks saw, awaited without sleeping.
struct Events
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<char, Token*>> seen;

    void add(char kind, Token* token)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(kind, token);
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
    std::vector<std::pair<char, Token*>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

class TokenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        brix2 = std::make_shared<FakeScanner::State>();
        certificates = std::make_shared<FakeScanner::State>();
        TokenManager::setPollingPeriod(std::chrono::milliseconds(5));
        TokenManager::setScannerFactory(Token::Brix2, [s = brix2] { return std::make_unique<FakeScanner>(Token::Brix2, s); });
        TokenManager::setScannerFactory(Token::Certificate,
                                        [s = certificates] { return std::make_unique<FakeScanner>(Token::Certificate, s); });
    }
    void TearDown() override
    {
        TokenManager::release();
        TokenManager::setScannerFactory(Token::Brix2, nullptr);
        TokenManager::setScannerFactory(Token::Certificate, nullptr);
        TokenManager::setPollingPeriod(std::chrono::milliseconds(500));
    }
    void plug(const std::shared_ptr<FakeScanner::State>& state, std::vector<std::wstring> present)
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->present = std::move(present);
    }
    void listen(TokenManager& manager)
    {
        manager.registerAttachmentNotification([this](Token* t) { events.add('+', t); });
        manager.registerDetachmentNotification([this](Token* t) { events.add('-', t); });
    }

    std::shared_ptr<FakeScanner::State> brix2, certificates;
    Events events;
    ScratchDirectory dir;
};

TEST_F(TokenManagerTest, AttachAndDetachVirtualTokens)
{
    TokenManager& manager = TokenManager::instance();
    listen(manager);
    const std::string path = dir.file("a.usf");
    TokenManager::createVirtualToken(TestFiles::wide(path).c_str(), TestFiles::serial(), L"1234");
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    Token* token = manager.attach(TestFiles::wide(path), Token::Virtual);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->serialNumber(), TestFiles::serial());
    EXPECT_EQ(manager.attach(TestFiles::wide(path), Token::Virtual), token);
    EXPECT_EQ(events.snapshot().size(), 1u);

    // A damaged file is refused and nothing is registered.
    const std::string bad = dir.file("bad.usf");
    TestFiles::write(bad, std::vector<unsigned char>(65535, 0));
    EXPECT_THROW(manager.attach(TestFiles::wide(bad), Token::Virtual), TokenLib::FileCorruptedException);
    EXPECT_EQ(manager.attachedTokens(), std::vector<Token*>{token});

    manager.detach(TestFiles::wide(dir.file("never.usf")));
    EXPECT_EQ(events.snapshot().size(), 1u);
    const int destroyed = FakeToken::destroyed();
    manager.detach(TestFiles::wide(path));
    EXPECT_EQ(events.snapshot().back(), std::make_pair('-', token));
    EXPECT_TRUE(manager.attachedTokens().empty());
    EXPECT_EQ(FakeToken::destroyed(), destroyed);
}

TEST_F(TokenManagerTest, CallbackIdsComeFromOneCounter)
{
    TokenManager& manager = TokenManager::instance();
    const unsigned a = manager.registerAttachmentNotification([](Token*) {});
    const unsigned d = manager.registerDetachmentNotification([](Token*) {});
    const unsigned b = manager.registerAttachmentNotification([](Token*) {});
    EXPECT_EQ(d, a + 1);
    EXPECT_EQ(b, d + 1);
}

TEST_F(TokenManagerTest, DevicesAppearAndDisappearBetweenPolls)
{
    plug(brix2, {L"0A0B0C0D0E0F"});
    TokenManager& manager = TokenManager::instance();
    // Without a callback nothing is reported; the list shows the device.
    const auto listed = manager.attachedTokens();
    ASSERT_EQ(listed.size(), 1u);
    Token* first = listed[0];
    EXPECT_EQ(first->serialNumber().toHexString(), "0A0B0C0D0E0F");

    listen(manager);
    // The first poll with a listener learns the count; it reports nothing known already.
    ASSERT_TRUE(brix2->waitForLists(1));
    { std::lock_guard<std::recursive_mutex> settled(manager.mutex()); }
    EXPECT_TRUE(events.snapshot().empty());
    plug(brix2, {});
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.snapshot()[0], std::make_pair('-', first));

    plug(brix2, {L"0A0B0C0D0E0F"});
    ASSERT_TRUE(events.waitFor(2));
    const auto seen = events.snapshot();
    EXPECT_EQ(seen[1].first, '+');
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    EXPECT_EQ(manager.attachedTokens(), std::vector<Token*>{seen[1].second});
}

TEST_F(TokenManagerTest, ADeviceThatComesBetweenCountAndListHidesNoLaterChange)
{
    plug(brix2, {L"0A"});
    TokenManager& manager = TokenManager::instance();
    manager.attachedTokens();
    // When the third device is reported, the first is pulled out: the count is then 2 again, the
    // count the poll read before the listing saw three.
    manager.registerAttachmentNotification([this](Token* token) {
        events.add('+', token);
        if (token->serialNumber().toHexString() == "0C")
            plug(brix2, {L"0B", L"0C"});
    });
    manager.registerDetachmentNotification([this](Token* token) { events.add('-', token); });
    ASSERT_TRUE(brix2->waitForLists(1));
    {
        std::lock_guard<std::mutex> lock(brix2->mutex);
        brix2->beforeList = [](std::vector<std::wstring>& present) { present.push_back(L"0C"); };
        brix2->present = {L"0A", L"0B"};
    }
    ASSERT_TRUE(events.waitFor(3));
    const auto seen = events.snapshot();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first, '-');
}

TEST_F(TokenManagerTest, FirstCertificateScanIsSilent)
{
    plug(certificates, {L"0123"});
    TokenManager& manager = TokenManager::instance();
    listen(manager);
    {
        std::lock_guard<std::recursive_mutex> lock(manager.mutex());
        EXPECT_EQ(manager.attachedTokens().size(), 1u);
        EXPECT_TRUE(events.snapshot().empty());
        plug(certificates, {L"0123", L"ABC"});
        const auto tokens = manager.attachedTokens();
        ASSERT_EQ(tokens.size(), 2u);
        ASSERT_EQ(events.snapshot().size(), 1u);
        EXPECT_EQ(events.snapshot()[0].first, '+');
        // The odd-length serial text reads as if a 0 stood before it.
        EXPECT_EQ(events.snapshot()[0].second->serialNumber().toHexString(), "0ABC");
    }
}

TEST_F(TokenManagerTest, AFailingScanReachesTheCallerAndThePollRetriesIt)
{
    const std::string path = dir.file("v.usf");
    TokenManager::createVirtualToken(TestFiles::wide(path).c_str(), TestFiles::serial(), L"1");
    TokenManager& manager = TokenManager::instance();
    {
        std::lock_guard<std::recursive_mutex> lock(manager.mutex());
        manager.attach(TestFiles::wide(path), Token::Virtual);
    }
    EXPECT_EQ(manager.attachedTokens().size(), 1u);
    plug(certificates, {L"01"});
    certificates->failList = true;
    try {
        manager.attachedTokens();
        ADD_FAILURE() << "the failing scan was hidden";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "module broken");
    }

    listen(manager);
    // The poll keeps failing; once the module works again the token is reported.
    ASSERT_TRUE(certificates->waitForLists(3));
    {
        std::lock_guard<std::mutex> lock(certificates->mutex);
        certificates->failList = false;
    }
    ASSERT_TRUE(events.waitFor(1));
    EXPECT_EQ(events.snapshot()[0].first, '+');
    EXPECT_EQ(manager.attachedTokens().size(), 2u);
}

TEST(TokenIdentity, HexTextsOfAnyLength)
{
    EXPECT_EQ(TokenLib::identityToSerial(L"0").toHexString(), "00");
    EXPECT_EQ(TokenLib::identityToSerial(L"").length(), 0u);
    EXPECT_EQ(TokenLib::identityToSerial(L"abc").toHexString(), "0ABC");
    EXPECT_THROW(TokenLib::identityToSerial(L"12 4"), Poco::InvalidArgumentException);
    EXPECT_THROW(TokenLib::identityToSerial(L"-1"), Poco::InvalidArgumentException);
}

} // namespace
