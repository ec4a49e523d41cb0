#include "Brix3Scanner.h"

#include "LibraryFixture.h"
#include "TokenManager.h"
#include "Utilities/TextConversions.h"

#include <condition_variable>
#include <mutex>

namespace {

using TokenLib::Brix3Scanner;
using TokenLib::Token;
using TokenLib::TokenManager;

class Brix3ScannerTest : public Brix3Test::LibraryFixture
{
protected:
    void plug(int node) { sim.control({{"op", "plug"}, {"node", node}}); }
    void unplug(int node) { sim.control({{"op", "unplug"}, {"node", node}}); }

    bool awaitCount(std::uint32_t wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::uint32_t now = 0;
        while (Brix3::GetModuleCount(&now) == 0 && now != wanted) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static std::vector<std::wstring> identities(const std::vector<TokenLib::DeviceScanner::Found>& found)
    {
        std::vector<std::wstring> out;
        for (const auto& f : found)
            out.push_back(f.identity + L"@" + std::to_wstring(f.position));
        return out;
    }
};

TEST_F(Brix3ScannerTest, ListsEachModuleByNumberAndSerial)
{
    Brix3Scanner scanner;
    EXPECT_EQ(scanner.kind(), Token::Brix3);
    EXPECT_EQ(scanner.count(), 2u);
    EXPECT_EQ(identities(scanner.list(std::nullopt)),
              (std::vector<std::wstring>{L"0102000000000000@0", L"0102000000000001@1"}));
    // A number whose module went is passed over; the scan goes on to the count.
    unplug(0);
    ASSERT_TRUE(awaitCount(1));
    EXPECT_EQ(identities(scanner.list(1u)), std::vector<std::wstring>{L"0102000000000001@1"});
    // A new module takes the free number.
    plug(3);
    ASSERT_TRUE(awaitCount(2));
    EXPECT_EQ(identities(scanner.list(2u)), (std::vector<std::wstring>{L"0102000000000003@0", L"0102000000000001@1"}));
    // A count larger than what is there ends after the last number.
    EXPECT_EQ(scanner.list(5u).size(), 2u);

    const auto token = scanner.make({L"0102000000000003", 2});
    EXPECT_EQ(token->path(), L"2");
    scanner.reposition(*token, {L"0102000000000003", 7});
    EXPECT_EQ(token->path(), L"7");
}

// Attach and detach callbacks seen by a test, awaited with a deadline.
struct Seen
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::wstring> attached;
    std::vector<std::wstring> detached;

    TokenManager::Callback recorder(std::vector<std::wstring>& list)
    {
        return [this, &list](Token* token) {
            std::lock_guard<std::mutex> lock(mutex);
            list.push_back(Utilities::to_tstring(token->serialNumber().toHexString()) + L"/" + token->name());
            changed.notify_all();
        };
    }

    bool await(const std::vector<std::wstring>& list, std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return list.size() >= count; });
    }
};

class Brix3ManagerTest : public Brix3ScannerTest
{
protected:
    void SetUp() override
    {
        Brix3ScannerTest::SetUp();
        TokenLib::registerBrix3Scanner();
        TokenManager::setPollingPeriod(std::chrono::milliseconds(5));
    }

    void TearDown() override
    {
        TokenManager::release();
        Brix3ScannerTest::TearDown();
    }
};

TEST_F(Brix3ManagerTest, TokensAreReportedOnceAndFollowThePlug)
{
    {
        Brix3::CBrix device;
        ASSERT_EQ(device.OpenDevice(1, 0, 3, nullptr, 0, 0), 0);
        const unsigned char name[] = "second";
        ASSERT_EQ(device.SetModuleName(name, 6), 0);
    }
    TokenManager& manager = TokenManager::instance();
    Seen seen;
    manager.registerAttachmentNotification(seen.recorder(seen.attached));
    manager.registerDetachmentNotification(seen.recorder(seen.detached));
    std::vector<Token*> tokens = manager.attachedTokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0]->type(), Token::Brix3);
    EXPECT_EQ(tokens[0]->serialNumber().toHexString(), "0102000000000000");
    EXPECT_EQ(tokens[1]->serialNumber().toHexString(), "0102000000000001");
    EXPECT_EQ(tokens[1]->name(), L"second");
    Token* kept = tokens[1];

    // A new module: one attach report, however many polls follow.
    plug(5);
    ASSERT_TRUE(seen.await(seen.attached, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.attached, std::vector<std::wstring>{L"0102000000000005/"});
        EXPECT_TRUE(seen.detached.empty());
    }
    // A module unplugged: one detach report with its token; the others stay the same objects.
    unplug(0);
    ASSERT_TRUE(seen.await(seen.detached, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.detached, std::vector<std::wstring>{L"0102000000000000/"});
        EXPECT_EQ(seen.attached.size(), 1u);
    }
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    tokens = manager.attachedTokens();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], kept);
    EXPECT_EQ(tokens[0]->path(), L"1");
    EXPECT_EQ(tokens[1]->serialNumber().toHexString(), "0102000000000005");
    EXPECT_EQ(tokens[1]->path(), L"2");
}

} // namespace
