/*
 * Runs the token manager against real SoftHSM tokens, one with a certificate and one for data. The
 * suite creates them once, and the first test goes from listing through signing, storage and PIN
 * changes to removing the data token's files and waiting for the polling thread to report it. The
 * second polls many times over and compares memory use. The manager and the loaded module are
 * shared by the tests, so state carries over: the data token is gone once the first has run. Token
 * calls are made under the manager's mutex, which the polling thread needs too.
 */
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <openssl/cms.h>

#include "PKCS11Token.h"
#include "PKIToken.h"
#include "Pkcs11Scanners.h"
#include "Pkcs11Wrapper.h"
#include "SoftHsmFixture.h"
#include "TokenExceptions.h"
#include "TokenManager.h"
#include "Utilities/TextConversions.h"
#include "X509Certificate.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature stands on its own line because a compiler without it could not parse
// the call. GCC announces the sanitizer through the macro checked below.
#define QUILOX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILOX_ASAN 1
#endif

#ifdef QUILOX_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using TokenLib::Token;
using TokenLib::TokenManager;

namespace {

const Utilities::Binary noKey;

// The heap in use: counted by the sanitizer where it runs (its quarantine inflates the
// resident size), else the resident size.
std::size_t residentBytes()
{
#ifdef QUILOX_ASAN
    return __sanitizer_get_current_allocated_bytes();
#endif
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    // statm counts in pages: total size first, then resident, so the first number is read only to
    // get past it. With 4096-byte pages, 1000 resident pages are 4,096,000 bytes.
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string serialText(const Token& token)
{
    // The serial is a run of bytes with no terminating zero, so its length must be passed.
    const Utilities::Binary serial = token.serialNumber();
    return std::string(reinterpret_cast<const char*>(serial.data()), serial.length());
}

// The softhsm2 folder of the token with that serial.
std::string tokenFolder(const std::string& tokens, const std::string& serial)
{
    // The folder name is a UUID whose last digits, without the dashes, are the serial: a name
    // ending in 1234-56789abcdef0 fits serial 123456789abcdef0. Padding blanks are cut off first.
    // The result is empty when nothing fits.
    std::string wanted = serial;
    wanted.erase(wanted.find_last_not_of(' ') + 1);
    for (const auto& entry : boost::filesystem::directory_iterator(tokens)) {
        std::string name = entry.path().filename().string();
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        if (name.size() >= wanted.size() && name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0)
            return entry.path().string();
    }
    return {};
}

} // namespace

class Pkcs11ManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        hsm = new SoftHsm();
        // The user PIN comes first, then the officer's PIN, which the tests use as the PUK.
        hsm->initToken("certs", "1234", "5678");
        hsm->addCertificate("certs", "1234", "alice", "/O=Quilox Test/CN=Alice Example", "0xA1", "01");
        hsm->initToken("data", "1111", "2222");
        TokenLib::registerPkcs11Scanners();
        // A short period, so that a removed token is noticed soon and the memory test gets many
        // polls.
        TokenManager::setPollingPeriod(std::chrono::milliseconds(2));
    }
    static void TearDownTestSuite()
    {
        // Order matters: the manager uses the module, and the module uses the token files, so they
        // go in that order.
        TokenManager::release();
        TokenLib::Pkcs11Wrapper::instance().unloadPkcs11Library();
        delete hsm;
        hsm = nullptr;
    }

    static SoftHsm* hsm;
};

SoftHsm* Pkcs11ManagerTest::hsm = nullptr;

TEST_F(Pkcs11ManagerTest, ListsUsesAndDetachesTheTokens)
{
    TokenManager& manager = TokenManager::instance();
    // A failed load must report false and leave the manager able to load the real module next.
    EXPECT_FALSE(manager.loadPkcs11Library(L"/nonexistent/module.so"));
    ASSERT_TRUE(manager.loadPkcs11Library(Utilities::from_utf8(SoftHsm::module())));

    std::vector<Token*> data;
    TokenLib::PKIToken* certificate = nullptr;
    // The list gives no order to rely on, so tokens are sorted by type here and the two data
    // entries are told apart by serial later.
    for (Token* token : manager.attachedTokens()) {
        if (token->type() == Token::Pkcs11)
            data.push_back(token);
        else if (token->type() == Token::Certificate)
            certificate = dynamic_cast<TokenLib::PKIToken*>(token);
        else
            ADD_FAILURE() << "unexpected token type " << token->type();
    }
    // Exactly the two initialised tokens (not softhsm2's empty slot) and the one certificate.
    ASSERT_EQ(data.size(), 2u);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->name(), L"Alice Example");
    EXPECT_EQ(certificate->serialNumber().toHexString(), "A1");

    // Keeps the polling thread out while the tokens are used. The mutex is recursive, so calls
    // that lock it again on this thread do not block.
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    // The certificate: login and a signature that the certificate verifies.
    EXPECT_THROW(certificate->login(Token::User, L"0000"), TokenLib::TokenException);
    certificate->login(Token::User, L"1234");
    const char* challenge = "server challenge";
    const pki::X509Certificate onDisk(hsm->pem("alice"));
    EXPECT_TRUE(signatureVerifies(certificate->sign(challenge, {}, CMS_BINARY), challenge, onDisk.getX509()));
    EVP_PKEY* key = certificate->getPrivateKey();
    EXPECT_TRUE(onDisk.checkPrivateKey(key));
    // The caller owns the key reference it was given and must release it.
    EVP_PKEY_free(key);

    // The data token is the one that does not hold the certificate.
    Token* store = serialText(*data[0]) == certificate->qCertificate().tokenSerial ? data[1] : data[0];
    // PKCS#11 serial numbers fill a fixed field of 16 characters.
    EXPECT_EQ(store->serialNumber().length(), 16u);
    store->open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc);
    store->login(Token::User, L"1111");
    std::vector<unsigned char> bytes(300);
    // The values wrap at 256: index 85 gives 255 and index 86 gives 2.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 3);
    store->writeMemory(Token::PrivateMemory, 100, bytes.data(), 300, noKey);
    store->writeMemory(Token::FreeMemory, 7000, bytes.data(), 300, noKey);
    std::vector<unsigned char> back(300);
    store->readMemory(Token::PrivateMemory, 100, back.data(), 300, noKey);
    EXPECT_EQ(back, bytes);
    store->setName(L"Data store");
    store->changePIN(Token::User, L"1111", L"4321");
    store->changePUK(Token::User, L"2222", L"8765");
    // Read again after the renaming and the PIN changes, to show that they leave stored data
    // alone.
    store->readMemory(Token::FreeMemory, 7000, back.data(), 300, noKey);
    EXPECT_EQ(back, bytes);
    store->close();
    // A fresh session proves that the new PIN was stored: the old one must fail and the new one
    // work.
    store->open(Token::Plain, Token::User, noKey, Crypto::CipherEngine::Zelk128Cbc);
    EXPECT_THROW(store->login(Token::User, L"1111"), TokenLib::TokenException);
    store->login(Token::User, L"4321");
    store->close();
    // The new PUK is the officer's PIN.
    EXPECT_NO_THROW(store->setPIN(Token::User, L"8765", L"1111"));

    // Remove the data token's files: the poll detaches it and nothing else.
    std::mutex m;
    std::condition_variable changed;
    std::vector<Token*> detached;
    // The callback runs on the polling thread and holds references to these locals, so it must be
    // unregistered before they go out of scope.
    const unsigned id = manager.registerDetachmentNotification([&](Token* token) {
        std::lock_guard<std::mutex> guard(m);
        detached.push_back(token);
        changed.notify_all();
    });
    const std::string folder = tokenFolder(hsm->tokens(), serialText(*store));
    // remove_all follows, so an empty path must stop the test here.
    ASSERT_FALSE(folder.empty());
    boost::filesystem::remove_all(folder);
    {
        std::unique_lock<std::mutex> wait(m);
        // Released so the polling thread can run.
        manager.mutex().unlock();
        // The predicate also covers a detachment reported before the wait begins. After 20 seconds
        // the wait gives up and the size check below fails.
        changed.wait_for(wait, std::chrono::seconds(20), [&] { return !detached.empty(); });
        // The lock_guard above will unlock once at the end of the test, so the mutex must be held
        // again by then.
        manager.mutex().lock();
    }
    manager.unregisterDetachmentNotification(id);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(detached[0], store);
    std::size_t left = 0;
    for (Token* token : manager.attachedTokens())
        left += token->type() == Token::Pkcs11 ? 1 : 0;
    EXPECT_EQ(left, 1u);
}

TEST_F(Pkcs11ManagerTest, PollingKeepsMemoryFlat)
{
    TokenManager& manager = TokenManager::instance();
    ASSERT_TRUE(manager.loadPkcs11Library(Utilities::from_utf8(SoftHsm::module())));
    manager.attachedTokens();
    const unsigned id = manager.registerAttachmentNotification([](Token*) {});
    // What one poll asks of the two PKCS#11 kinds, many times over.
    auto poll = [&manager] {
        // The manager's thread may be polling at the same time, so each round takes the same
        // mutex.
        std::lock_guard<std::recursive_mutex> lock(manager.mutex());
        std::uint8_t count = 0;
        TokenLib::PKCS11Token::verify(TokenLib::PKCS11Token::getModuleCount(count));
        TokenLib::Pkcs11Wrapper::instance().getTokensCount();
    };
    // Warm-up: one-time allocations and early heap growth happen before the first measurement.
    for (int i = 0; i < 500; ++i)
        poll();
    const std::size_t before = residentBytes();
    for (int i = 0; i < 5000; ++i)
        poll();
    // And the manager's own polling thread for a while (every 2 ms).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::size_t after = residentBytes();
    manager.unregisterAttachmentNotification(id);
    // The 2 MiB allowance is about 419 bytes for each of the 5000 rounds, so a larger steady leak
    // shows. Adding to before avoids a subtraction that would wrap if memory shrank.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << before << " -> " << after;
}
