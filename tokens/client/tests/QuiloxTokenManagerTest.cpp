#include <gtest/gtest.h>

#include "FakeScanner.h"
#include "QuiloxTokenManager.h"
#include "TokenManager.h"
#include "VirtualTokenFiles.h"

using quilox::QuiloxToken;
using quilox::QuiloxTokenManager;
using TokenLib::Token;

namespace {

class QuiloxTokenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = dir.file("a.usf");
        b = dir.file("b.usf");
        for (const std::string& p : {a, b})
            TokenLib::TokenManager::createVirtualToken(TestFiles::wide(p).c_str(), TestFiles::serial(), L"1");
    }
    void TearDown() override
    {
        QuiloxTokenManager::release();
        TokenLib::TokenManager::setScannerFactory(Token::Brix2, nullptr);
        TokenLib::TokenManager::setPollingPeriod(std::chrono::milliseconds(500));
    }

    ScratchDirectory dir;
    std::string a, b;
};

TEST_F(QuiloxTokenManagerTest, AttachReturnsTheWrapperOfItsPath)
{
    auto& manager = QuiloxTokenManager::instance();
    std::vector<QuiloxToken*> attached;
    manager.registerAttachmentNotification([&](QuiloxToken* t) { attached.push_back(t); });
    QuiloxToken* first = manager.attach(TestFiles::wide(a), Token::Virtual);
    QuiloxToken* second = manager.attach(TestFiles::wide(b), Token::Virtual);
    EXPECT_EQ(first->path(), TestFiles::wide(a));
    EXPECT_EQ(second->path(), TestFiles::wide(b));
    EXPECT_EQ(manager.attach(TestFiles::wide(a), Token::Virtual), first);
    EXPECT_EQ(attached, (std::vector<QuiloxToken*>{first, second}));
    EXPECT_EQ(manager.getAttachedTokens(), (std::vector<QuiloxToken*>{first, second}));
}

TEST_F(QuiloxTokenManagerTest, DetachListenersRunBeforeTheWrapperGoes)
{
    auto& manager = QuiloxTokenManager::instance();
    QuiloxToken* current = manager.attach(TestFiles::wide(a), Token::Virtual);
    std::wstring seenPath;
    manager.registerDetachmentNotification([&](QuiloxToken* t) {
        seenPath = t->path(); // still a live wrapper here
        if (t == current)
            current = nullptr;
    });
    manager.detach(TestFiles::wide(dir.file("never.usf")));
    EXPECT_NE(current, nullptr);
    manager.detach(TestFiles::wide(a));
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(seenPath, TestFiles::wide(a));
    EXPECT_TRUE(manager.getAttachedTokens().empty());
    // A detach event of a token without a wrapper changes nothing.
    FakeToken stranger(Token::Virtual, L"x");
    manager.onTokenDetached(&stranger);
}

TEST_F(QuiloxTokenManagerTest, RebuildKeepsTheWrappersOfTokensStillThere)
{
    auto devices = std::make_shared<FakeScanner::State>();
    devices->present = {L"AABBCCDDEEFF"};
    TokenLib::TokenManager::setPollingPeriod(std::chrono::hours(1));
    TokenLib::TokenManager::setScannerFactory(Token::Brix2,
                                              [devices] { return std::make_unique<FakeScanner>(Token::Brix2, devices); });
    auto& manager = QuiloxTokenManager::instance();
    QuiloxToken* file = manager.attach(TestFiles::wide(a), Token::Virtual);
    const auto before = manager.getAttachedTokens();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1], file);
    QuiloxToken* device = before[0];
    // Let the first poll settle, then unplug the device before the next one.
    ASSERT_TRUE(devices->waitForLists(1));
    std::vector<QuiloxToken*> gone;
    manager.registerDetachmentNotification([&](QuiloxToken* t) { gone.push_back(t); });
    {
        std::lock_guard<std::recursive_mutex> lock(manager.getMutex());
        std::lock_guard<std::mutex> state(devices->mutex);
        devices->present.clear();
    }
    EXPECT_FALSE(manager.loadPkcs11Library(L"/nonexistent/module.so"));
    const auto after = manager.getAttachedTokens();
    EXPECT_EQ(after, std::vector<QuiloxToken*>{file});
    EXPECT_EQ(gone, std::vector<QuiloxToken*>{device});
}

} // namespace
