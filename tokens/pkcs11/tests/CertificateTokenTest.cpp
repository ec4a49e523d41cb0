/*
 * Runs the certificate tokens against softhsm2, from loading the module through listing, login and
 * signing to the scanner's view. The suite shares one set of tokens: "certs" with three
 * certificates, of which two are usable, and "data" with none. The wrapper and the data tokens'
 * module are process-wide, so a test starts by loading the wrapper afresh and must leave the
 * tokens' contents fit for the others. Two tests check that pointers and sessions hold up when
 * slots are polled or one user of the module leaves.
 */
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/err.h>

#include "CertificateScanner.h"
#include "PKCS11Token.h"
#include "PKIToken.h"
#include "Pkcs11Wrapper.h"
#include "SoftHsmFixture.h"
#include "TokenExceptions.h"
#include "Utilities/TextConversions.h"
#include "X509Certificate.h"

using TokenLib::PKIToken;
using TokenLib::Pkcs11Wrapper;
using TokenLib::Token;

class CertificateTokenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        hsm = new SoftHsm();
        hsm->initToken("certs", "1234", "5678");
        // The serial 0x00A1 is read back as "A1", without the leading zero byte, while 0x0B0B
        // below stays "0B0B"; the tests look certificates up by these texts.
        hsm->addCertificate("certs", "1234", "alice", "/O=Quilox Test/CN=Alice Example", "0x00A1", "01");
        hsm->addCertificate("certs", "1234", "bob", "/CN=Bob", "0x0B0B", "02");
        // Has no label, so it must never appear in a listing.
        hsm->addUnlabelledCertificate("certs", "1234", "nolabel", "0x77", "03");
        hsm->initToken("data", "1111", "2222");
    }
    static void TearDownTestSuite()
    {
        // The wrapper goes first: if the data tokens still share its module, their side
        // initialises it again and then has to be the one that finalises it. Both must let go
        // before the fixture is deleted.
        Pkcs11Wrapper::instance().unloadPkcs11Library();
        TokenLib::PKCS11Token::freeLibrary();
        delete hsm;
        hsm = nullptr;
    }
    // Loading over a loaded module unloads it first, so slots and sessions of the previous test do
    // not carry over.
    void SetUp() override { ASSERT_TRUE(Pkcs11Wrapper::instance().loadPkcs11Library(Utilities::from_utf8(SoftHsm::module()))); }

    static PKIToken tokenFor(const std::string& serial)
    {
        for (const auto& certificate : Pkcs11Wrapper::instance().getAllCertificates())
            if (certificate.serial == serial)
                return PKIToken(certificate);
        throw std::runtime_error("no certificate " + serial);
    }

    static SoftHsm* hsm;
};

SoftHsm* CertificateTokenTest::hsm = nullptr;

TEST_F(CertificateTokenTest, NothingWithoutAModule)
{
    // SetUp has loaded the module, so this also shows that an empty path unloads it.
    EXPECT_FALSE(Pkcs11Wrapper::instance().loadPkcs11Library(L""));
    EXPECT_FALSE(Pkcs11Wrapper::instance().isDllLoaded());
    EXPECT_TRUE(Pkcs11Wrapper::instance().getSlots().empty());
    EXPECT_TRUE(Pkcs11Wrapper::instance().getAllCertificates().empty());
    EXPECT_EQ(Pkcs11Wrapper::instance().getTokensCount(), 0u);
    EXPECT_FALSE(Pkcs11Wrapper::instance().loadPkcs11Library(L"/nonexistent/module.so"));
    EXPECT_FALSE(Pkcs11Wrapper::instance().isDllLoaded());
}

TEST_F(CertificateTokenTest, OnlyInitialisedTokensAndUsableCertificates)
{
    // softhsm2 shows one more slot, without an initialised token.
    EXPECT_EQ(Pkcs11Wrapper::instance().getTokensCount(), 2u);
    const auto certificates = Pkcs11Wrapper::instance().getAllCertificates();
    ASSERT_EQ(certificates.size(), 2u);
    std::vector<std::string> serials = {certificates[0].serial, certificates[1].serial};
    // Sorted because the order in which the token lists its certificates is not part of what is
    // tested.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"0B0B", "A1"}));
    // Both usable certificates come from "certs"; the "data" token adds a slot but no entry.
    EXPECT_EQ(certificates[0].tokenSerial, certificates[1].tokenSerial);
}

TEST_F(CertificateTokenTest, LoginSignAndDetails)
{
    PKIToken token = tokenFor("A1");
    token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
    token.init(Utilities::Binary(std::string("A1")));
    EXPECT_EQ(token.name(), L"Alice Example");
    EXPECT_EQ(token.type(), Token::Certificate);
    try {
        token.login(Token::User, L"9999");
        ADD_FAILURE() << "wrong PIN accepted";
    } catch (const TokenLib::TokenException& error) {
        EXPECT_EQ(error.message(), "The PIN is incorrect");
        EXPECT_EQ(error.code(), 0);
    }
    token.login(Token::User, L"1234");
    // Logged in already: no second login is asked for.
    EXPECT_TRUE(token.loginToToken("not asked"));

    const pki::X509Certificate certificate = token.getX509Certificate();
    // The certificate as written to the token serves as the reference, for the fingerprint here
    // and for the signature check below.
    const pki::X509Certificate onDisk(hsm->pem("alice"));
    EXPECT_EQ(certificate.getFingerPrint(), onDisk.getFingerPrint());

    const char* data = "challenge text";
    EXPECT_TRUE(signatureVerifies(token.sign(data, {}, CMS_BINARY), data, onDisk.getX509()));

    EXPECT_THROW(token.changePIN(Token::SecureChannelUser, L"1", L"2"), Poco::InvalidArgumentException);
    token.changePIN(Token::User, L"1", L"2");
    token.logout();
}

TEST_F(CertificateTokenTest, TokensSurviveSlotRefreshes)
{
    PKIToken token = tokenFor("0B0B");
    // Each call compares the snapshot of the tokens again. Nothing changes between the calls, so
    // the slot array should be kept; even if it were rebuilt, the token has to find its
    // certificate by serial.
    for (int i = 0; i < 50; ++i)
        Pkcs11Wrapper::instance().getTokensCount();
    ASSERT_NE(token.certificate(), nullptr);
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getX509()), "Bob");
}

TEST_F(CertificateTokenTest, TheDataTokensKeepTheModuleTheyShare)
{
    // Loaded for the certificates first, then for the data tokens: freeing the data tokens'
    // side leaves the certificates working.
    TokenLib::PKCS11Token::loadLibrary(Utilities::from_utf8(SoftHsm::module()));
    std::uint8_t count = 0;
    TokenLib::PKCS11Token::verify(TokenLib::PKCS11Token::getModuleCount(count));
    EXPECT_EQ(count, 2);
    // libp11 initialised the module first, so the data tokens' side does not own the
    // initialisation and must not finalise it here.
    TokenLib::PKCS11Token::freeLibrary();
    EXPECT_EQ(Pkcs11Wrapper::instance().getAllCertificates().size(), 2u);
    EXPECT_NE(tokenFor("A1").certificate(), nullptr);

    // And the other way: when the certificates' side goes, libp11 finalises the module and
    // its sessions end; the data tokens' side initialises it again and new sessions work.
    TokenLib::PKCS11Token::loadLibrary(Utilities::from_utf8(SoftHsm::module()));
    TokenLib::PKCS11Token::verify(TokenLib::PKCS11Token::getModuleCount(count));
    // The data tokens' module is the one libp11 has just finalised, so certificateModuleUnloaded
    // calls C_Initialize again and takes over the duty to finalise. Without that step opening the
    // token below would fail.
    Pkcs11Wrapper::instance().unloadPkcs11Library();
    TokenLib::PKCS11Token data(0);
    data.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
    unsigned char bytes[4] = {1, 2, 3, 4};
    data.writeMemory(Token::FreeMemory, 0, bytes, 4, Utilities::Binary());
    // Starts as zeros, so the comparison cannot pass unless the read delivers the bytes.
    unsigned char back[4] = {};
    data.readMemory(Token::FreeMemory, 0, back, 4, Utilities::Binary());
    EXPECT_EQ(std::memcmp(bytes, back, 4), 0);
    data.close();
    TokenLib::PKCS11Token::freeLibrary();
}

TEST_F(CertificateTokenTest, TwoCertificatesOfOneTokenAreTwoTokensAtTheirPositions)
{
    TokenLib::CertificateScanner scanner;
    const auto found = scanner.list(std::nullopt);
    ASSERT_EQ(found.size(), 2u);
    // The token serial is the same for both, so the identity has to come from the certificate.
    EXPECT_NE(found[0].identity, found[1].identity);
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].position, i);
        auto token = scanner.make(found[i]);
        auto* certificate = dynamic_cast<PKIToken*>(token.get());
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(certificate->getIndex(), i);
        EXPECT_EQ(certificate->path(), std::to_wstring(i));
        EXPECT_EQ(Utilities::from_utf8(pki::X509Certificate::getSerialNumber(certificate->getX509())),
                  found[i].identity);
    }
    // These two are the tokens "certs" and "data", not the two certificates listed above; the
    // numbers agree only by the choice of test data.
    EXPECT_EQ(scanner.count(), 2u); // the poll counts the initialised tokens
}
