/*
 * Exercises PfxToken against PKCS#12 files that the openssl command line writes into a scratch
 * directory. A test makes files through the fixture, points a token at one file or at a directory,
 * calls open and then login, and compares the certificates and keys held with those that went in.
 * The PIN serves as the password of the files. A first login that fails must leave the list empty,
 * so that it can be repeated with mended files or another PIN. The last test reaches its token
 * through TokenManager instead.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "CertificateFixture.h"
#include "PfxToken.h"
#include "TokenManager.h"
#include "Utilities/TextConversions.h"
#include "X509Certificate.h"

using TokenLib::PfxToken;
using TokenLib::Token;

namespace {

// Does both steps in the order they need. An exception from either one comes out unchanged, so a
// test that must know which step failed calls them separately.
void openAndLogin(PfxToken& token, const std::wstring& pin)
{
    token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
    token.login(Token::User, pin);
}

// Cuts a file to its first half: 2501 bytes become 1250. All bytes are in memory before the output
// stream truncates its target, so both paths may name the same file, as they do in the calls
// below. The temporary stream is closed at the end of its statement, so the file is complete on
// return.
void damage(const std::string& from, const std::string& to)
{
    std::string bytes = fileText(from);
    bytes.resize(bytes.size() / 2);
    std::ofstream(to, std::ios::binary) << bytes;
}

} // namespace

// Googletest builds a new object for each test, so the tests share no files and may reuse names
// such as "a.pfx" or "set".
class PfxTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // makePfx finds the certificate and its key by these short names, so they must exist
        // before a test body asks for a PKCS#12 file.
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
        // Appended after the fixture's own arguments, so a second -passout replaces the password
        // given first; that is how "empty-password.pfx" gets its empty one.
        std::vector<std::string> options;
        std::wstring pin;
        std::string error; // empty: opens
    };
    // The message tells the stages apart: an empty file fails on opening, half a file on reading,
    // and a whole file with the wrong password on parsing. Without a MAC there is no password
    // check up front, yet the wrong password must still end in the parsing error.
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
        // Both kinds of damage are done to a good file, after makePfx, which would otherwise
        // overwrite them.
        if (c.name == "damaged.pfx")
            damage(file(c.name), file(c.name));
        if (c.name == "empty.pfx")
            std::ofstream(file(c.name), std::ios::trunc);
        PfxToken token(wide(c.name));
        // Stands outside the try block: open has to accept even a damaged or empty file, and only
        // login may report it.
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
        // Also holds for "with-ca.pfx": the additional authority certificate in the file is not
        // counted, only the one that belongs to the key.
        ASSERT_EQ(token.getCertificateCount(), 1u);
        const pki::X509Certificate held(token.getCertificate(0));
        EXPECT_EQ(held.getFingerPrint(), alice.getFingerPrint());
        // Certificate and key share an index, so key 0 must fit certificate 0.
        EXPECT_TRUE(held.checkPrivateKey(token.getKey(0)));
        EXPECT_THROW(token.getCertificate(1), std::out_of_range);
    }
}

TEST_F(PfxTokenTest, DirectoryKeepsEveryFileAtItsSortedPosition)
{
    const std::string dir = file("set");
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((dir + "/d.pfx").c_str(), 0700);
    // Made in the order c, a, b so that sorting shows. The directory "d.pfx", the upper-case
    // "e.PFX" and "f.p12" must all be left out, which gives three names from six entries.
    fixture.makePfx("bob", dir + "/c-bob.pfx", "pin");
    fixture.makePfx("alice", dir + "/a-alice.pfx", "pin");
    fixture.makePfx("ca", dir + "/b-ca.pfx", "pin");
    fixture.makePfx("alice", dir + "/e.PFX", "pin");
    fixture.makePfx("alice", dir + "/f.p12", "pin");

    EXPECT_EQ(TokenLib::getPfxFileNames(dir),
              (std::vector<std::string>{dir + "/a-alice.pfx", dir + "/b-ca.pfx", dir + "/c-bob.pfx"}));

    PfxToken token(Utilities::from_utf8(dir));
    openAndLogin(token, L"pin");
    ASSERT_EQ(token.getCertificateCount(), 3u);
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getCertificate(0)), "Alice");
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getCertificate(1)), "Authority");
    EXPECT_EQ(pki::X509Certificate::getCommonName(token.getCertificate(2)), "Bob");
    // Checked at the last index, where keys kept in another order than the certificates would not
    // match.
    EXPECT_TRUE(pki::X509Certificate(token.getCertificate(2)).checkPrivateKey(token.getKey(2)));
    EXPECT_THROW(token.getCertificate(3), std::out_of_range);
}

TEST_F(PfxTokenTest, TheFirstFileThatFailsStopsTheLogin)
{
    // Files by name in sorted order: "ok", "damaged" or "wrong" (another password).
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;
    };
    // In the first case "b.pfx" and "c.pfx" are both bad, with different messages; the reading
    // error proves that the login stopped at "b.pfx". In the last case two files open before the
    // third fails, and neither may stay in the list.
    const std::vector<Case> cases = {
        {{{"a.pfx", "ok"}, {"b.pfx", "damaged"}, {"c.pfx", "wrong"}}, "Error reading PFX file"},
        {{{"a.pfx", "wrong"}, {"b.pfx", "damaged"}}, "Error parsing PFX file"},
        {{{"a.pfx", "ok"}, {"b.pfx", "ok"}, {"c.pfx", "wrong"}}, "Error parsing PFX file"},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string dir = file("set" + std::to_string(number++));
        SCOPED_TRACE(dir);
        ::mkdir(dir.c_str(), 0700);
        for (const auto& [name, kind] : c.files) {
            // A damaged file is first made with the right password, so that only its missing half
            // can be the cause of the failure.
            fixture.makePfx("alice", dir + "/" + name, kind == "wrong" ? "other" : "pin");
            if (kind == "damaged")
                damage(dir + "/" + name, dir + "/" + name);
        }
        PfxToken token(Utilities::from_utf8(dir));
        try {
            openAndLogin(token, L"pin");
            ADD_FAILURE() << "login worked";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_EQ(token.getCertificateCount(), 0u);
        // Still logged out: once the files are mended the same PIN opens every one of them.
        for (const auto& entry : c.files)
            fixture.makePfx("alice", dir + "/" + entry.first, "pin");
        // Needs no second open, because the failed login left the token open.
        token.login(Token::User, L"pin");
        // Certificates left over from the failed attempt would make this count too high, for
        // example 4 instead of 3 in the first case.
        EXPECT_EQ(token.getCertificateCount(), c.files.size());
    }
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
    // The token is still open after the refused PIN, so login alone is enough.
    token.login(Token::User, L"right");
    EXPECT_EQ(token.getCertificateCount(), 2u);
}

TEST_F(PfxTokenTest, EmptyDirectoryAndMissingPath)
{
    const std::string dir = file("none");
    ::mkdir(dir.c_str(), 0700);
    PfxToken empty(Utilities::from_utf8(dir));
    // With no file to check it against, any PIN is accepted and the list stays empty.
    openAndLogin(empty, L"any");
    EXPECT_EQ(empty.getCertificateCount(), 0u);
    EXPECT_THROW(empty.getCertificate(0), std::out_of_range);

    PfxToken missing(wide("missing.pfx"));
    // A path that does not exist is refused by open already, unlike a damaged file, which waits
    // for login.
    EXPECT_THROW(missing.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc),
                 std::invalid_argument);
}

TEST_F(PfxTokenTest, ReadOnlyFileIsRefused)
{
    if (!inSandbox())
        GTEST_SKIP() << "needs a private mount namespace (sandbox)";
    // A read-only file system refuses writing to root as well.
    const std::string mounted = file("ro");
    ::mkdir(mounted.c_str(), 0700);
    ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m"), 0);
    fixture.makePfx("alice", mounted + "/a.pfx", "pass");
    // The file is written first, since nothing can be created once the file system is read-only.
    ASSERT_EQ(::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // A writable directory holding a read-only file: the directory passes, the file does not.
    const std::string dir = file("set");
    ::mkdir(dir.c_str(), 0700);
    fixture.makePfx("alice", dir + "/a.pfx", "pass");
    // A bind mount ignores the read-only flag in the call that creates it, so a second call, a
    // remount, has to set it. The target file must exist beforehand, hence the makePfx above.
    ASSERT_EQ(::mount((mounted + "/a.pfx").c_str(), (dir + "/a.pfx").c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, (dir + "/a.pfx").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);

    // From here on the name file means this token and hides the fixture's helper, so the paths are
    // built from mounted and dir.
    PfxToken file(Utilities::from_utf8(mounted + "/a.pfx"));
    EXPECT_THROW(openAndLogin(file, L"pass"), Poco::FileReadOnlyException);
    PfxToken folder(Utilities::from_utf8(mounted));
    EXPECT_THROW(openAndLogin(folder, L"pass"), Poco::FileReadOnlyException);
    PfxToken set(Utilities::from_utf8(dir));
    EXPECT_THROW(openAndLogin(set, L"pass"), Poco::OpenFileException);
    EXPECT_EQ(file.getCertificateCount() + folder.getCertificateCount() + set.getCertificateCount(), 0u);
    ::umount((dir + "/a.pfx").c_str());
    ::umount(mounted.c_str());
}

TEST_F(PfxTokenTest, LoginAfterLogoutKeepsTheFirstList)
{
    fixture.makePfx("alice", file("a.pfx"), "pass");
    PfxToken token(wide("a.pfx"));
    openAndLogin(token, L"pass");
    // Kept to show after the next logins that the token still holds the same object and did not
    // load the file again.
    X509* first = token.getCertificate(0);
    token.logout();
    // The PIN is checked again although the list outlives the logout.
    EXPECT_THROW(openAndLogin(token, L"wrong"), std::runtime_error);
    openAndLogin(token, L"pass");
    EXPECT_EQ(token.getCertificateCount(), 1u);
    EXPECT_EQ(token.getCertificate(0), first);
    token.close();
    // After close only the count is compared, not the pointer: one certificate, not two.
    openAndLogin(token, L"pass");
    EXPECT_EQ(token.getCertificateCount(), 1u);
}

TEST_F(PfxTokenTest, FixedIdentityAndNoOtherServices)
{
    fixture.makePfx("alice", file("a.pfx"), "pass");
    fixture.makePfx("bob", file("b.pfx"), "pass");
    PfxToken a(wide("a.pfx")), b(wide("b.pfx"));
    // One token gets data and the other none, to show that init does not influence the serial
    // number.
    a.init(Utilities::Binary(std::string("0102")));
    b.init(Utilities::Binary());
    EXPECT_EQ(a.serialNumber().toHexString(), "5E5D91472105");
    EXPECT_EQ(a.serialNumber(), b.serialNumber());
    EXPECT_EQ(a.name(), L"PfxCertFile");
    EXPECT_EQ(a.type(), Token::Pfx);
    EXPECT_EQ(a.path(), wide("a.pfx"));
    EXPECT_FALSE(a.isAutoLogin());
    unsigned char buffer[4] = {1, 2, 3, 4};
    // The call must neither throw nor write: the first byte keeps its 1.
    a.readMemory(Token::FreeMemory, 0, buffer, 4, Utilities::Binary());
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(PfxTokenTest, TheManagerAttachesAndDetachesPkcs12Sets)
{
    fixture.makePfx("alice", file("m.pfx"), "pass");
    TokenLib::TokenManager& manager = TokenLib::TokenManager::instance();
    // Held for the whole test, because the token pointer belongs to the manager and is used
    // between its calls.
    std::lock_guard<std::recursive_mutex> lock(manager.mutex());
    Token* token = manager.attach(wide("m.pfx"), Token::Pfx);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->type(), Token::Pfx);
    EXPECT_EQ(token->name(), L"PfxCertFile");
    // Attaching the same path again returns the existing token instead of a second one.
    EXPECT_EQ(manager.attach(wide("m.pfx"), Token::Pfx), token);
    EXPECT_THROW(manager.attach(wide("gone.pfx"), Token::Pfx), std::invalid_argument);
    manager.detach(wide("m.pfx"));
    TokenLib::TokenManager::release();
}
