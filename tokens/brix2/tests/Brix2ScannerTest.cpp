// The token manager's scan of first-generation modules.

#include <condition_variable>
#include <mutex>

#include <Poco/Exception.h>

#include "Brix2Fixture.h"
#include "Brix2Scanner.h"
#include "Brix2Token.h"
#include "TokenManager.h"

namespace {

using TokenLib::Brix2Token;
using TokenLib::Token;
using TokenLib::TokenManager;

// Modules at hidraw 2 and 5 beside another HID node at 3.
class Brix2ScannerTest : public Brix2Fixture
{
protected:
    void SetUp() override
    {
        Brix2Fixture::SetUp();
        useModulesAtTwoAndFive();
        name(2, "at two");
        name(5, "at five");
    }

    void TearDown() override
    {
        TokenManager::release();
        TokenManager::setScannerFactory(Token::Brix2, nullptr);
        TokenManager::setPollingPeriod(std::chrono::milliseconds(500));
        Brix2Fixture::TearDown();
    }

    void name(int number, const char* text)
    {
        Brix brix(1, environment);
        ASSERT_EQ(0, brix.OpenDeviceNumber(number));
        ASSERT_EQ(0, brix.UserLogin(reinterpret_cast<const unsigned char*>("1234"), 4));
        ASSERT_EQ(0, brix.SetModuleName(text));
    }

    static std::vector<Token*> brix2Tokens()
    {
        std::vector<Token*> found;
        for (Token* token : TokenManager::instance().attachedTokens())
            if (token->type() == Token::Brix2)
                found.push_back(token);
        return found;
    }
};

TEST_F(Brix2ScannerTest, CountsAndListsEachModuleOnce)
{
    TokenLib::Brix2Scanner scanner(environment);
    EXPECT_EQ(2u, scanner.count());
    const auto found = scanner.list(std::nullopt);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(L"102030405002", found[0].identity);
    EXPECT_EQ(0u, found[0].position);
    EXPECT_EQ(L"AABBCCDDEE05", found[1].identity);
    EXPECT_EQ(1u, found[1].position);
    // The enumeration handle is closed again after the scan.
    Brix brix(1, environment);
    EXPECT_EQ(0, brix.OpenDeviceNumber(5));
}

TEST_F(Brix2ScannerTest, TheManagerFindsBothSerialsOnce)
{
    TokenLib::registerBrix2Scanner(environment);
    const std::vector<Token*> tokens = brix2Tokens();
    ASSERT_EQ(2u, tokens.size());
    // Registry order is the serial's text; each token reached its own module for its name.
    EXPECT_EQ("102030405002", tokens[0]->serialNumber().toHexString());
    EXPECT_EQ(L"0", tokens[0]->path());
    EXPECT_EQ(L"at two", tokens[0]->name());
    EXPECT_EQ("AABBCCDDEE05", tokens[1]->serialNumber().toHexString());
    EXPECT_EQ(L"1", tokens[1]->path());
    EXPECT_EQ(L"at five", tokens[1]->name());

    // A second scan keeps the same objects.
    EXPECT_EQ(tokens, brix2Tokens());

    // The module at 2 goes: the one at 5 moves to position 0 and its token still opens it.
    sys->remove(2);
    const std::vector<Token*> after = brix2Tokens();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(tokens[1], after[0]);
    EXPECT_EQ(L"0", after[0]->path());
    after[0]->open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
    after[0]->login(Token::User, L"1234");
    after[0]->setName(L"still five");
    after[0]->close();
    Brix brix(1, environment);
    ASSERT_EQ(0, brix.OpenDeviceNumber(5));
    char text[32] = {};
    ASSERT_EQ(0, brix.GetModuleName(text, sizeof text));
    EXPECT_STREQ("still five", text);
}

TEST_F(Brix2ScannerTest, PluggingInAndOutReachesTheCallbacks)
{
    TokenLib::registerBrix2Scanner(environment);
    TokenManager::setPollingPeriod(std::chrono::milliseconds(5));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> attached, detached;
    TokenManager& manager = TokenManager::instance();
    manager.registerAttachmentNotification([&](Token* token) {
        std::lock_guard<std::mutex> lock(mutex);
        attached.push_back(token->serialNumber().toHexString());
        changed.notify_all();
    });
    manager.registerDetachmentNotification([&](Token* token) {
        std::lock_guard<std::mutex> lock(mutex);
        detached.push_back(token->serialNumber().toHexString());
        changed.notify_all();
    });
    // Listed without callbacks; this also starts the poll.
    ASSERT_EQ(2u, brix2Tokens().size());
    auto wait = [&](const std::vector<std::string>& list, std::size_t size) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return list.size() >= size; });
    };

    BrixSim::ModuleSetup third = setup;
    third.serial = {0x01, 0x02, 0x03, 0x04, 0x05, 0x07};
    sys->addModule(7, std::make_shared<BrixSim::Module>(third));
    ASSERT_TRUE(wait(attached, 1));
    sys->remove(2);
    ASSERT_TRUE(wait(detached, 1));
    TokenManager::release();
    EXPECT_EQ(std::vector<std::string>{"010203040507"}, attached);
    EXPECT_EQ(std::vector<std::string>{"102030405002"}, detached);
}

} // namespace
