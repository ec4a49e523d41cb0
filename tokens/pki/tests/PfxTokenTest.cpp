#include <sys/stat.h>

#include <gtest/gtest.h>

#include "CertificateFixture.h"
#include "PfxToken.h"
#include "TokenManager.h"
#include "Utilities/TextConversions.h"
#include "X509Certificate.h"

using TokenLib::PfxToken;
using TokenLib::Token;

namespace {

void openAndLogin(PfxToken& token, const std::wstring& pin)
{
    token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
    token.login(Token::User, pin);
}

void damage(const std::string& from, const std::string& to)
{
    std::string bytes = fileText(from);
    bytes.resize(bytes.size() / 2);
    std::ofstream(to, std::ios::binary) << bytes;
}

} // namespace

class PfxTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.makeCertificate("alice", "/CN=Alice", "0x11");
        fixture.makeCertificate("bob", "/CN=Bob", "0x22");
        fixture.makeCertificate("ca", "/CN=Authority", "0x33");
    }
    std::string file(const std::string& name) { return fixture.scratch().file(name); }
    std::wstring wide(const std::string& name) { return Utilities::from_utf8(file(name)); }

    CertificateFixture fixture;
};

TEST_F(PfxTokenTest, FilesOfEveryMakeOpenOrFailAsSaid)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> options;
        std::wstring pin;
        std::string error; // empty: opens
    };
    const std::vector<Case> cases = {
        {"default.pfx", {}, L"pass", ""},
        {"legacy.pfx", {"-legacy"}, L"pass", ""},
        {"nomac.pfx", {"-nomac"}, L"pass", ""},
        {"nomac-wrong.pfx", {"-nomac"}, L"other", "Error parsing PFX file"},
        {"with-ca.pfx", {"-certfile", file("ca.pem")}, L"pass", ""},
        {"wrong.pfx", {}, L"other", "Error parsing PFX file"},
        {"empty-password.pfx", {"-passout", "pass:"}, L"", ""},
        {"damaged.pfx", {}, L"pass", "Error reading PFX file"},
        {"empty.pfx", {}, L"pass", "Error on opening PFX file"},
    };
    const pki::X509Certificate alice(std::string(file("alice.pem")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.makePfx("alice", file(c.name), "pass", c.options);
        if (c.name == "damaged.pfx")
            damage(file(c.name), file(c.name));
        if (c.name == "empty.pfx")
            std::ofstream(file(c.name), std::ios::trunc);
        PfxToken token(wide(c.name));
        token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
        if (!c.error.empty()) {
            try {
                token.login(Token::User, c.pin);
                ADD_FAILURE() << "login worked";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
            EXPECT_EQ(token.getCertificateCount(), 0u);
            continue;
        }
        ASSERT_NO_THROW(token.login(Token::User, c.pin));
        ASSERT_EQ(token.getCertificateCount(), 1u);
        const pki::X509Certificate held(token.getCertificate(0));
        EXPECT_EQ(held.getFingerPrint(), alice.getFingerPrint());
        EXPECT_TRUE(held.checkPrivateKey(token.getKey(0)));
        EXPECT_THROW(token.getCertificate(1), std::out_of_range);
    }
}

TEST_F(PfxTokenTest, DirectoryKeepsEveryFileAtItsSortedPosition)
{
    const std::string dir = file("set");
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((dir + "/d.pfx").c_str(), 0700);
    fixture.makePfx("bob", dir + "/c-bob.pfx", "pin");
    fixture.makePfx("alice", dir + "/a-alice.pfx", "pin");
    fixture.makePfx("alice", dir + "/b-damaged.pfx", "pin");
    damage(dir + "/b-damaged.pfx", dir + "/b-damaged.pfx");
    fixture.makePfx("alice", dir + "/e.PFX", "pin");
    fixture.makePfx("alice", dir + "/f.p12", "pin");

    EXPECT_EQ(TokenLib::getPfxFileNames(dir),
              (std::vector<std::string>{dir + "/a-alice.pfx", dir + "/b-damaged.pfx", dir + "/c-bob.pfx"}));

    PfxToken token(Utilities::from_utf8(dir));
    openAndLogin(token, L"pin");
    ASSERT_EQ(token.getCertificateCount(), 3u);
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getCertificate(0)), "Alice");
    EXPECT_THROW(token.getCertificate(1), std::runtime_error);
    EXPECT_THROW(token.getKey(1), std::runtime_error);
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getCertificate(2)), "Bob");
    EXPECT_TRUE(pki::X509Certificate(token.getCertificate(2)).checkPrivateKey(token.getKey(2)));
    EXPECT_THROW(token.getCertificate(3), std::out_of_range);
}

TEST_F(PfxTokenTest, LoginWhereNoFileOpensFails)
{
    const std::string dir = file("locked");
    ::mkdir(dir.c_str(), 0700);
    fixture.makePfx("alice", dir + "/a.pfx", "right");
    fixture.makePfx("bob", dir + "/b.pfx", "right");
    PfxToken token(Utilities::from_utf8(dir));
    EXPECT_THROW(openAndLogin(token, L"wrong"), std::runtime_error);
    EXPECT_EQ(token.getCertificateCount(), 0u);
    token.login(Token::User, L"right");
    EXPECT_EQ(token.getCertificateCount(), 2u);
}

TEST_F(PfxTokenTest, EmptyDirectoryAndMissingPath)
{
    const std::string dir = file("none");
    ::mkdir(dir.c_str(), 0700);
    PfxToken empty(Utilities::from_utf8(dir));
    openAndLogin(empty, L"any");
    EXPECT_EQ(empty.getCertificateCount(), 0u);
    EXPECT_THROW(empty.getCertificate(0), std::out_of_range);

    PfxToken missing(wide("missing.pfx"));
    EXPECT_THROW(missing.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc),
                 std::invalid_argument);
}

TEST_F(PfxTokenTest, ReadOnlyFileOpens)
{
    fixture.makePfx("alice", file("ro.pfx"), "pass");
    ::chmod(file("ro.pfx").c_str(), 0400);
    PfxToken token(wide("ro.pfx"));
    openAndLogin(token, L"pass");
    EXPECT_EQ(token.getCertificateCount(), 1u);
}

TEST_F(PfxTokenTest, LoginAfterLogoutKeepsTheFirstList)
{
    fixture.makePfx("alice", file("a.pfx"), "pass");
    PfxToken token(wide("a.pfx"));
    openAndLogin(token, L"pass");
    X509* first = token.getCertificate(0);
    token.logout();
    EXPECT_THROW(openAndLogin(token, L"wrong"), std::runtime_error);
    openAndLogin(token, L"pass");
    EXPECT_EQ(token.getCertificateCount(), 1u);
    EXPECT_EQ(token.getCertificate(0), first);
    token.close();
    openAndLogin(token, L"pass");
    EXPECT_EQ(token.getCertificateCount(), 1u);
}

TEST_F(PfxTokenTest, FixedIdentityAndNoOtherServices)
{
    fixture.makePfx("alice", file("a.pfx"), "pass");
    fixture.makePfx("bob", file("b.pfx"), "pass");
    PfxToken a(wide("a.pfx")), b(wide("b.pfx"));
    a.init(Utilities::Binary(std::string("0102")));
    b.init(Utilities::Binary());
    EXPECT_EQ(a.serialNumber().toHexString(), "5E5D91472105");
    EXPECT_EQ(a.serialNumber(), b.serialNumber());
    EXPECT_EQ(a.name(), L"PfxCertFile");
    EXPECT_EQ(a.type(), Token::Pfx);
    EXPECT_EQ(a.path(), wide("a.pfx"));
    EXPECT_FALSE(a.isAutoLogin());
    unsigned char buffer[4] = {1, 2, 3, 4};
    a.readMemory(Token::FreeMemory, 0, buffer, 4, Utilities::Binary());
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(PfxTokenTest, TheManagerAttachesAndDetachesPkcs12Sets)
{
    fixture.makePfx("alice", file("m.pfx"), "pass");
    TokenLib::TokenManager& manager = TokenLib::TokenManager::instance();
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    Token* token = manager.attach(wide("m.pfx"), Token::Pfx);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->type(), Token::Pfx);
    EXPECT_EQ(token->name(), L"PfxCertFile");
    EXPECT_EQ(manager.attach(wide("m.pfx"), Token::Pfx), token);
    EXPECT_THROW(manager.attach(wide("gone.pfx"), Token::Pfx), std::invalid_argument);
    manager.detach(wide("m.pfx"));
    TokenLib::TokenManager::release();
}
