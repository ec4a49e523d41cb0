// Where a certificate token's zones come from: a softhsm2 certificate token's zones file is named
// by its certificate's SHA-1 fingerprint, in the sandbox's private /etc/xant.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "PKIToken.h"
#include "Pkcs11Wrapper.h"
#include "QuiloxToken.h"
#include "SoftHsmFixture.h"
#include "tokens/TokenZones.h"
#include "Utilities/TextConversions.h"

using namespace quilox;

namespace
{
TEST(TokenZonesTest, CertificateTokenZonesFileIsNamedByItsFingerprint)
{
    if (::getenv("QUILOX_SANDBOX") == nullptr || SoftHsm::module().empty())
        GTEST_SKIP() << "needs the sandbox's private /etc and softhsm2";
    SoftHsm hsm;
    hsm.initToken("zones", "1234", "5678");
    // The serial goes in as "0x0A11" and is matched below as "0A11", without the prefix but with
    // its leading zero.
    hsm.addCertificate("zones", "1234", "alice", "/CN=Alice", "0x0A11", "01");
    auto& wrapper = TokenLib::Pkcs11Wrapper::instance();
    ASSERT_TRUE(wrapper.loadPkcs11Library(Utilities::from_utf8(SoftHsm::module())));
    // Owns the certificate token; QuiloxToken is given only the plain pointer, so raw must stay
    // set while the token is used.
    std::unique_ptr<TokenLib::PKIToken> raw;
    for (const auto& certificate : wrapper.getAllCertificates())
        if (certificate.serial == "0A11")
            raw = std::make_unique<TokenLib::PKIToken>(certificate);
    ASSERT_TRUE(raw);
    QuiloxToken token(raw.get());

    // The fingerprint as the openssl command line prints it, without its colons.
    const std::string printed = hsm.scratch().file("fingerprint.txt");
    // The openssl program works out the expected value independently of the code under test.
    mustRun({"openssl", "x509", "-in", hsm.pem("alice"), "-noout", "-fingerprint", "-sha1"}, printed);
    std::string fingerprint = fileText(printed);
    // Keeps what follows the equals sign, then drops colons and the newline. A SHA-1 digest has 20
    // bytes, hence 40 hex digits.
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    fingerprint.erase(std::remove_if(fingerprint.begin(), fingerprint.end(),
                                     [](char c) { return c == ':' || c == '\n'; }),
                      fingerprint.end());
    ASSERT_EQ(40u, fingerprint.size());
    const std::string path = "/etc/xant/ZoneFile" + fingerprint + ".ini";
    EXPECT_EQ(path, TokenZones::zonesFilePath(token));

    // Before the file exists the zones are simply empty, with no exception.
    EXPECT_TRUE(TokenZones(token).zones().empty());
    std::ofstream(path) << "[Zones]\nNames = Office\nDefaultZone = 0\n[Office]\nServers = a\n"
                           "[Office.a]\nID = 7\nName = A\nAddress = 192.0.2.1\n";
    // A new object is made after the file is written, so the result comes from the stored text:
    // one zone, with server ID 7.
    const TokenZones stored(token);
    ASSERT_EQ(1u, stored.zones().size());
    EXPECT_EQ("Office", stored.zones()[0].name());
    ASSERT_EQ(1u, stored.servers().size());
    EXPECT_EQ(7u, stored.servers()[0].serverId());

    raw.reset();
    wrapper.unloadPkcs11Library();
}
} // namespace
