/*
 * Checks X509Certificate and PrivateKey against the openssl command line and against certificates
 * built in memory. The fixture makes a certificate, the class reads it, and each text or time is
 * compared with what the tool prints for the same file, once small helpers have brought the tool's
 * notation into the class's form. Other tests cover unreadable input, the null certificate, string
 * types of the common name, copying and encrypted keys.
 */
#include <time.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "CertificateFixture.h"
#include "PrivateKey.h"
#include "X509Certificate.h"

using pki::X509Certificate;

namespace {

// Reads the time as UTC, whatever the local zone: "1970-01-02 00:00:00Z" gives 86400. The trailing
// Z is left unread by strptime. Text of another form gives -1, which cannot pass for the 0 of an
// unreadable certificate time.
std::int64_t isoToSeconds(const std::string& text)
{
    struct tm parts = {};
    if (::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts) == nullptr)
        return -1;
    return static_cast<std::int64_t>(::timegm(&parts));
}

// X509_NAME_print's one-line form: "/" before an upper-case short key reads ", ".
std::string printedName(const std::string& oneline)
{
    // For example "/C=DE/CN=Al/emailAddress=x" becomes "C=DE, CN=Al/emailAddress=x": the first
    // slash is dropped, the second turns into a comma and a space, and the third stays because a
    // lower-case key follows.
    std::string text;
    for (std::size_t i = 0; i < oneline.size(); ++i) {
        // Looking ahead stays inside the string: at its end the terminating null fails the letter
        // test, and the later characters are not read.
        const char* c = oneline.c_str() + i;
        const bool shortKey = c[0] == '/' && c[1] >= 'A' && c[1] <= 'Z' &&
                              (c[2] == '=' || (c[2] >= 'A' && c[2] <= 'Z' && c[3] == '='));
        if (i == 0 && shortKey)
            continue;
        text += shortKey ? std::string(", ") : std::string(1, *c);
    }
    return text;
}

// The tool prints a fingerprint as "AB:CD:EF", the class as "ABCDEF".
std::string withoutColons(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ':'), text.end());
    return text;
}

// Builds a certificate valid for one hour whose common name has exactly the string type given,
// with the bytes stored unconverted. The caller must free the result and keeps its own reference
// to the key.
X509* selfSignedWithCommonName(int stringType, const std::string& bytes, EVP_PKEY* key)
{
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    // Points into the certificate, so the entry added next changes the subject directly. The
    // issuer is set by copying this name and must therefore come after the entry.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", stringType, reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    // The signature covers all fields set above, so it comes last.
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
}

} // namespace

class X509CertificateTest : public ::testing::Test
{
protected:
    CertificateFixture fixture;
};

TEST_F(X509CertificateTest, TextsMatchTheOpensslCommandLine)
{
    struct Case
    {
        std::string subject;
        std::string serial;
        int days;
        // Empty where the subject has no such entry.
        std::string commonName, email, subjectSerial;
    };
    // The second serial number has 16 bytes and would not fit into a 64-bit integer; the first has
    // leading zeros. The one-day certificate checks that a short validity is not taken for
    // expired.
    const std::vector<Case> cases = {
        {"/C=DE/O=Quilox Test/CN=Alice Example/emailAddress=alice@example.org/serialNumber=SN-42", "0x00A1", 9000,
         "Alice Example", "alice@example.org", "SN-42"},
        {"/O=No Name Here", "0x0102030405060708090A0B0C0D0E0F10", 30, "", "", ""},
        {"/CN=Short", "1", 1, "Short", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const std::string path = fixture.makeCertificate("c" + std::to_string(n++), c.subject, c.serial, c.days);
        const X509Certificate certificate(path);
        ASSERT_NE(certificate.getX509(), nullptr);
        EXPECT_EQ(certificate.getCN(), c.commonName);
        EXPECT_EQ(X509Certificate::getEmailAddress(certificate.getX509()), c.email);
        EXPECT_EQ(X509Certificate::getSubjectSerialNumber(certificate.getX509()), c.subjectSerial);
        // The helper cuts the output after its first equals sign, so "serial=" goes, while the
        // equals signs inside a name stay.
        const std::string serial = fixture.openssl(path, {"-serial"});
        EXPECT_EQ(X509Certificate::getSerialNumber(certificate.getX509()), serial);
        EXPECT_EQ(certificate.getSubjectName(), printedName(fixture.openssl(path, {"-subject", "-nameopt", "compat"})));
        EXPECT_EQ(certificate.getIssuerName(), printedName(fixture.openssl(path, {"-issuer", "-nameopt", "compat"})));
        EXPECT_EQ(certificate.getFingerPrint(), withoutColons(fixture.openssl(path, {"-fingerprint", "-sha1"})));
        EXPECT_EQ(certificate.validFrom(), isoToSeconds(fixture.openssl(path, {"-startdate", "-dateopt", "iso_8601"})));
        EXPECT_EQ(certificate.validTo(), isoToSeconds(fixture.openssl(path, {"-enddate", "-dateopt", "iso_8601"})));
        EXPECT_FALSE(certificate.isExpired());
        // Byte for byte, including line lengths and the final line break.
        EXPECT_EQ(certificate.getAsPem(), fileText(path));
    }
}

TEST_F(X509CertificateTest, ValidPast2038IsNotExpired)
{
    const X509Certificate certificate(fixture.makeCertificate("long", "/CN=Long", "5", 9000));
    // The bound is above 2147483647, the largest signed 32-bit value, so a time squeezed into 32
    // bits would fail here. From 2050 on certificates also store their dates in another ASN.1
    // type, with a four-digit year, which must be read as well.
    EXPECT_GT(certificate.validTo(), std::int64_t(2524608000)); // 2050-01-01
    EXPECT_FALSE(certificate.isExpired());
}

TEST_F(X509CertificateTest, ReadersOfDerPemAndFiles)
{
    const std::string pemPath = fixture.makeCertificate("r", "/CN=Reader", "0x10");
    const std::string derPath = fixture.scratch().file("r.der");
    mustRun({"openssl", "x509", "-in", pemPath, "-outform", "DER", "-out", derPath});
    const std::string der = fileText(derPath);
    const std::string pem = fileText(pemPath);
    const Utilities::Binary derBytes(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    const Utilities::Binary pemBytes(reinterpret_cast<const unsigned char*>(pem.data()), pem.size());

    const X509Certificate fromDer(derBytes), fromPem(pemBytes), fromDerFile(derPath), fromPemFile(pemPath);
    for (const X509Certificate* c : {&fromDer, &fromPem, &fromDerFile, &fromPemFile})
        EXPECT_EQ(c->getFingerPrint(), fromDer.getFingerPrint());
    // Four null certificates would agree in the loop too, with empty fingerprints; the name proves
    // that something was read.
    EXPECT_EQ(fromDer.getCN(), "Reader");

    // Each reader takes its own form only; trying both is left to readCertificate. With both
    // results null there is nothing to free.
    X509* raw = pki::readBinaryCertificate(pemBytes);
    EXPECT_EQ(raw, nullptr);
    raw = pki::readBase64Certificate(derBytes);
    EXPECT_EQ(raw, nullptr);

    // Damaged, empty, missing and truncated inputs give a null certificate, never a throw.
    const std::vector<Utilities::Binary> bad = {Utilities::Binary(), Utilities::Binary(std::string("3082")),
                                                derBytes.left(derBytes.length() - 1),
                                                derBytes + Utilities::Binary(std::string("00"))};
    // A single byte too many is refused like a missing one, since the DER form has to fill the
    // whole byte string.
    for (const Utilities::Binary& bytes : bad) {
        const X509Certificate none(bytes);
        EXPECT_EQ(none.getX509(), nullptr);
    }
    const X509Certificate missing(std::string(fixture.scratch().file("missing.pem")));
    EXPECT_EQ(missing.getX509(), nullptr);
}

TEST_F(X509CertificateTest, NullCertificateGivesEmptyAnswers)
{
    const X509Certificate none;
    EXPECT_EQ(none.getCN(), "");
    EXPECT_EQ(X509Certificate::getSerialNumber(nullptr), "");
    EXPECT_EQ(X509Certificate::getEmailAddress(nullptr), "");
    EXPECT_EQ(none.getSubjectName(), "");
    EXPECT_EQ(none.getIssuerName(), "");
    EXPECT_EQ(none.validFrom(), 0);
    EXPECT_EQ(none.validTo(), 0);
    // Although validTo() is 0, a null certificate does not count as expired, so callers have to
    // test getX509() as well.
    EXPECT_FALSE(none.isExpired());
    EXPECT_EQ(none.getFingerPrint(), "");
    EXPECT_EQ(none.getAsPem(), "");
    EXPECT_FALSE(none.checkPrivateKey(nullptr));
}

TEST_F(X509CertificateTest, CommonNameOnlyOfUtf8OrPrintableStrings)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    struct Case
    {
        int type;
        std::string bytes, expected;
    };
    // Text of the last two types gives an empty name, even where it is plain ASCII. The BMP string
    // needs its explicit length of 4 because it contains null bytes.
    const std::vector<Case> cases = {
        {V_ASN1_UTF8STRING, "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
        {V_ASN1_PRINTABLESTRING, "Plain", "Plain"},
        {V_ASN1_BMPSTRING, std::string("\0A\0B", 4), ""},
        {V_ASN1_IA5STRING, "ia5", ""},
    };
    for (const Case& c : cases) {
        X509* raw = selfSignedWithCommonName(c.type, c.bytes, key);
        const X509Certificate certificate(raw);
        // The object has duplicated the certificate, so the original can go before the checks.
        X509_free(raw);
        EXPECT_EQ(certificate.getCN(), c.expected) << c.type;
        EXPECT_TRUE(certificate.checkPrivateKey(key));
    }
    EVP_PKEY_free(key);
}

TEST_F(X509CertificateTest, CopiesAreIndependent)
{
    X509Certificate a(fixture.makeCertificate("a", "/CN=A", "1"));
    X509Certificate b(a);
    EXPECT_NE(a.getX509(), b.getX509());
    EXPECT_EQ(a.getFingerPrint(), b.getFingerPrint());
    X509Certificate& self = a;
    // Assigning an object to itself must not free the certificate before it is duplicated.
    a = self;
    EXPECT_EQ(a.getCN(), "A");
    X509Certificate c;
    c = a;
    // Empties the source; both copies must still answer from their own certificates.
    a = X509Certificate();
    EXPECT_EQ(c.getCN(), "A");
    EXPECT_EQ(b.getCN(), "A");
}

TEST_F(X509CertificateTest, PrivateKeyFromPemWithAndWithoutPassword)
{
    fixture.makeCertificate("k", "/CN=Key", "1");
    const std::string plain = fixture.scratch().file("k.key");
    const std::string locked = fixture.scratch().file("k.enc");
    mustRun({"openssl", "pkey", "-in", plain, "-aes256", "-passout", "pass:secret", "-out", locked});
    const X509Certificate certificate(std::string(fixture.scratch().file("k.pem")));

    const pki::PrivateKey fromPlain(plain, std::string());
    const pki::PrivateKey fromLocked(locked, std::string("secret"));
    // A wrong password gives a null key and no exception.
    const pki::PrivateKey wrong(locked, std::string("wrong"));
    EXPECT_TRUE(certificate.checkPrivateKey(fromPlain.getKey()));
    EXPECT_TRUE(certificate.checkPrivateKey(fromLocked.getKey()));
    EXPECT_EQ(wrong.getKey(), nullptr);
    EXPECT_EQ(wrong.getAsPem(), "");
    // The PEM written is unencrypted and reads back as the same key.
    const std::string pem = fromLocked.getAsPem();
    // An encrypted key would not match, as its header has the word ENCRYPTED between BEGIN and
    // PRIVATE.
    EXPECT_NE(pem.find("BEGIN PRIVATE KEY"), std::string::npos);
    const pki::PrivateKey again(Utilities::Binary(reinterpret_cast<const unsigned char*>(pem.data()), pem.size()),
                                std::string());
    EXPECT_TRUE(certificate.checkPrivateKey(again.getKey()));
}
