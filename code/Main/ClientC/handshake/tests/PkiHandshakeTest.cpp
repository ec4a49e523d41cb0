/*
 * Tests the certificate handshake at two levels. The Keys fixture runs the real signer, RSA
 * encryption and trust store on certificates made for the run, and a separate test compares the
 * key derivation with OpenSSL's PBKDF2. The remaining tests drive PkiAuthenticationClient through
 * a Handshake object, which puts serialized server messages into a scripted channel and uses a
 * FakeSigner whose answers the case sets. They then look at the messages sent, the resulting keys,
 * or the exception raised.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <Poco/FIFOBuffer.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "handshake/KeyDeriver.h"
#include "handshake/PkiAuthenticationClient.h"
#include "handshake/PkiSigner.h"
#include "handshake/ServerTrustStore.h"
#include "handshake/tests/HandshakeFakes.h"
#include "Utilities/Exceptions.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Two self-signed RSA certificates made by the openssl command line, read with OpenSSL.
class Keys : public ::testing::Test
{
protected:
    // RSA key generation is slow, so both pairs are made once for the suite and only read again
    // for each test.
    static void SetUpTestSuite()
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("pki-handshake-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (const char* name : {"client", "server"})
        {
            const std::string base = (folder / name).string();
            // With -nodes the key file is not encrypted, so readKey needs no passphrase. With
            // -x509 the certificate is self-signed and can serve as its own authority in a trust
            // store.
            const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" +
                                        std::string(name) + ".example -keyout " + base + ".key -out " + base +
                                        ".pem 2>/dev/null";
            ASSERT_EQ(0, std::system(command.c_str()));
        }
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override
    {
        clientCert = readCert("client.pem");
        clientKey = readKey("client.key");
        serverCert = readCert("server.pem");
        serverKey = readKey("server.key");
    }
    // The fixture owns these four objects even though the tests hand them to signers as raw
    // pointers.
    void TearDown() override
    {
        X509_free(clientCert);
        X509_free(serverCert);
        EVP_PKEY_free(clientKey);
        EVP_PKEY_free(serverKey);
    }

    static X509* readCert(const std::string& name)
    {
        std::FILE* f = std::fopen((folder / name).c_str(), "r");
        X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        return cert;
    }
    static EVP_PKEY* readKey(const std::string& name)
    {
        std::FILE* f = std::fopen((folder / name).c_str(), "r");
        EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        return key;
    }

    static fs::path folder;
    X509* clientCert = nullptr;
    EVP_PKEY* clientKey = nullptr;
    X509* serverCert = nullptr;
    EVP_PKEY* serverKey = nullptr;
};
fs::path Keys::folder;

TEST_F(Keys, SignsWithContentAndSignerAndWithoutSignedAttributes)
{
    PkiSigner signer(clientCert, clientKey);
    EXPECT_EQ("client.example", signer.name());
    std::string error;
    const Bytes signature = signer.sign(bytesOf("proof"), error);
    ASSERT_FALSE(signature.empty()) << error;

    const unsigned char* cursor = signature.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signature.size()));
    ASSERT_NE(nullptr, cms);
    // The signed content has to travel inside the signature, because the verifying side below is
    // given nothing else to take it from.
    EXPECT_FALSE(CMS_is_detached(cms));
    // The get0 call lends a signer info that belongs to cms, while the get1 call below returns a
    // certificate stack that the test must free itself.
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    // OpenSSL reports -1 when there is no attribute set at all, so the check accepts any count up
    // to 0 rather than 0 alone.
    EXPECT_LE(CMS_signed_get_attr_count(info), 0);
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    EXPECT_EQ(1, sk_X509_num(certs));
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);

    // Without a store only the signature counts; with a store holding the signer, the chain too.
    PkiSigner verifier(serverCert, serverKey);
    // The verifier is built with the server's certificate, so the name client.example in the
    // result can only come from the certificate carried in the signature.
    const auto content = verifier.verify(signature, nullptr);
    ASSERT_TRUE(content);
    EXPECT_EQ(bytesOf("proof"), content->content);
    EXPECT_EQ("client.example", content->commonName);
    EXPECT_FALSE(content->notValidNow);

    // The client certificate is self-signed, so a store holding it completes the chain. The store
    // with only the server certificate must refuse the same intact signature.
    const ServerTrustStore own((folder / "client.pem").string());
    EXPECT_TRUE(verifier.verify(signature, own.store()));
    const ServerTrustStore other((folder / "server.pem").string());
    EXPECT_FALSE(verifier.verify(signature, other.store()));

    Bytes damaged = signature;
    damaged.back() ^= 0xff; // inside the signature value
    EXPECT_FALSE(verifier.verify(damaged, nullptr));

    // A signer without certificate and key can be constructed; it fails at signing, with an empty
    // result and this exact error text.
    PkiSigner none(nullptr, nullptr);
    EXPECT_TRUE(none.sign(bytesOf("x"), error).empty());
    EXPECT_EQ("Certificate not found.", error);
}

// A certificate over the client's key whose common name has the given string type.
X509* certificateWithCommonName(EVP_PKEY* key, int type, const std::string& bytes)
{
    X509* certificate = X509_new();
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 0x1234);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    // A plain ASN.1 type, unlike the MBSTRING ones, stores the bytes as given without converting
    // them. The explicit length lets a value with zero bytes through whole.
    X509_NAME_add_entry_by_NID(name, NID_commonName, type, reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    // The caller owns the certificate and has to free it.
    return certificate;
}

TEST_F(Keys, CommonNameOnlyOfUtf8OrPrintableStrings)
{
    struct Case
    {
        int type;
        std::string bytes, expected;
    };
    // UTF-8 and printable names come back byte for byte; the other three types give an empty name
    // instead of a converted one. The BMP value is "AB" in two-byte characters and needs its
    // length of 4, since as a C string it would end at the first zero byte.
    const Case cases[] = {
        {V_ASN1_UTF8STRING, "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
        {V_ASN1_PRINTABLESTRING, "Plain", "Plain"},
        {V_ASN1_BMPSTRING, std::string("\0A\0B", 4), ""},
        {V_ASN1_IA5STRING, "ia5", ""},
        {V_ASN1_T61STRING, "t61", ""},
    };
    PkiSigner verifier(serverCert, serverKey);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        X509* certificate = certificateWithCommonName(clientKey, c.type, c.bytes);
        ASSERT_NE(nullptr, certificate);
        PkiSigner signer(certificate, clientKey);
        // The name the first message carries, and the signer's name a verification gives.
        EXPECT_EQ(c.expected, signer.name());
        // The serial number 0x1234 comes back as its hex digits, not as the decimal 4660.
        EXPECT_EQ("1234", signer.serialNumber());
        std::string error;
        const auto content = verifier.verify(signer.sign(bytesOf("proof"), error), nullptr);
        ASSERT_TRUE(content) << error;
        EXPECT_EQ(c.expected, content->commonName);
        EXPECT_EQ("1234", content->serialNumber);
        X509_free(certificate);
    }
}

TEST_F(Keys, OaepRoundTripAndWrongKey)
{
    PkiSigner server(serverCert, serverKey);
    PkiSigner client(clientCert, clientKey);
    const Bytes random(32, 0x5a);
    // The key is encrypted to the certificate passed in, not to the server's own, so the client's
    // key opens it and the server's does not.
    const auto encrypted = server.encrypt(random, clientCert);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(random, client.decrypt(*encrypted));
    EXPECT_FALSE(server.decrypt(*encrypted));
}

TEST_F(Keys, TrustStoreSources)
{
    fs::create_directories(folder / "store");
    // The folder gets two different certificates, so a count of 2 shows that both files were read.
    fs::copy_file(folder / "server.pem", folder / "store" / "a.pem", fs::copy_options::overwrite_existing);
    fs::copy_file(folder / "client.pem", folder / "store" / "b.pem", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "empty.pem").close();
    EXPECT_EQ(2u, ServerTrustStore((folder / "store").string()).authorities());
    EXPECT_EQ(1u, ServerTrustStore((folder / "server.pem").string()).authorities());
    // These sources hold no certificate for four different reasons: no path, a missing file, an
    // empty file, and a valid PEM file that contains only a private key.
    for (const std::string& path : {std::string(), (folder / "missing.pem").string(), (folder / "empty.pem").string(),
                                   (folder / "client.key").string()})
    {
        const ServerTrustStore store(path);
        EXPECT_EQ(nullptr, store.store()) << path;
        EXPECT_FALSE(store.problem().empty()) << path;
    }
}

TEST(PkiKeyDeriverTest, MatchesPbkdf2OverTheUpperCaseHexText)
{
    unsigned char key[32];
    // The bytes run from 0xa0 to 0xbf, so the hex text begins "A0A1" and is full of letters; a
    // derivation over lower-case text would give other keys.
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(0xa0 + i);
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::string hex;
    for (unsigned char c : key)
    {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    ASSERT_EQ(64u, hex.size());
    unsigned char expected[64];
    // One output of 64 bytes is expected to supply both keys, the first half as the first key and
    // the second half as the other, after a single iteration.
    ASSERT_EQ(1, PKCS5_PBKDF2_HMAC(hex.data(), static_cast<int>(hex.size()), salt, 16, 1, EVP_sha256(), 64, expected));
    PkiKeyDeriver deriver;
    const auto keys = deriver.get(Utilities::Binary(key, 32), Utilities::Binary(salt, 16));
    EXPECT_EQ(Utilities::Binary(expected, 32), keys.first);
    EXPECT_EQ(Utilities::Binary(expected + 32, 32), keys.second);
}

// The handshake over a scripted channel and a signer whose answers the case chooses.
using test::FixedNonce;
using test::ScriptedChannel;

// Signing and verifying hand the bytes through unchanged, so a "signature" is simply the
// serialized content. Tests can therefore read what the client signed and choose what the server
// appears to have signed, while the flags turn single steps into failures.
class FakeSigner : public Signer
{
public:
    std::string name() const override { return commonName; }
    std::string serialNumber() const override { return serial; }
    Bytes sign(const Bytes& data, std::string&) const override { return data; }
    std::optional<SignatureContent> verify(const Bytes& signature, X509_STORE*) const override
    {
        if (!verifies)
            return std::nullopt;
        SignatureContent content;
        content.content = signature;
        content.notValidNow = expired;
        return content;
    }
    std::optional<Bytes> decrypt(const Bytes& data) const override
    {
        if (!decrypts)
            return std::nullopt;
        return data;
    }
    std::optional<Bytes> encrypt(const Bytes&, X509*) const override { return std::nullopt; }

    std::string commonName = "alice";
    std::string serial = "0A1B";
    bool verifies = true;
    bool expired = false;
    bool decrypts = true;
};

using test::EmptyInfo;

// An empty store is enough, because FakeSigner ignores it; it only has to be non-null, as a null
// store is a case of its own. The one object is shared and kept until the process ends.
X509_STORE* someStore()
{
    static X509_STORE* store = X509_STORE_new();
    return store;
}

struct Handshake
{
    explicit Handshake(std::unique_ptr<FakeSigner> s, X509_STORE* store = someStore())
        : signer(s.get()),
          client(channel, nonces, 7, std::make_unique<EmptyInfo>(), std::move(s), deriver, store)
    {
    }

    // The default nonce of 0x22 bytes differs from the client's 0x11 bytes, so a mix-up of the two
    // would show.
    void second(const std::string& nonce = std::string(16, '\x22'))
    {
        messages::AsymmetricAuthenticationMessage2 proto;
        proto.set_server_nonce(nonce);
        proto.mutable_server_version()->set_major(6);
        channel.next = proto.SerializeAsString();
        client.parseSecondMessage();
    }

    // The content goes straight into the signature field, since FakeSigner returns the signature
    // as the verified content.
    void fourth(const messages::AsymmetricAuthenticationMessage4SignedContent& content, bool emptySignature = false)
    {
        messages::AsymmetricAuthenticationMessage4 proto;
        proto.set_signature(emptySignature ? std::string() : content.SerializeAsString());
        channel.next = proto.SerializeAsString();
        client.parseFourthMessage();
    }

    // Members are initialised in this order, which matters twice: the channel, nonces and deriver
    // exist before the client that is given them, and signer takes its raw pointer before the
    // client's initialiser moves the unique_ptr away.
    ScriptedChannel channel;
    FixedNonce nonces;
    PkiKeyDeriver deriver;
    FakeSigner* signer;
    PkiAuthenticationClient client;
};

messages::AsymmetricAuthenticationMessage4SignedContent goodContent()
{
    messages::AsymmetricAuthenticationMessage4SignedContent content;
    content.set_client_nonce(std::string(16, '\x11'));
    content.set_user_name("alice");
    // The value is wider than 32 bits on purpose: 0x100000005 must come out of getUserId() as 5,
    // its low 32 bits.
    content.set_user_id(0x100000005ull);
    content.set_encrypted_key(std::string(32, '\x33'));
    return content;
}

TEST(PkiAuthenticationClientTest, FirstMessageSerials)
{
    // The serial's hex text is sent as bytes. An odd number of digits gets a leading zero, so
    // "ABC" becomes 0a bc and "0" becomes one zero byte, which needs an explicit length here.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0A1B", std::string("\x0a\x1b", 2)},
        {"0", std::string(1, '\0')},
        {"ABC", std::string("\x0a\xbc", 2)},
    };
    for (const auto& [serial, bytes] : cases)
    {
        auto signer = std::make_unique<FakeSigner>();
        signer->serial = serial;
        Handshake h(std::move(signer));
        h.client.prepareFirstMessage();
        ASSERT_EQ(1u, h.channel.sent.size());
        EXPECT_EQ(FrameType::AsymmetricAuthentication1, h.channel.sent[0].first);
        messages::AsymmetricAuthenticationMessage1 first;
        first.ParseFromString(h.channel.sent[0].second);
        EXPECT_EQ("alice", first.user_name());
        EXPECT_TRUE(first.cert_req());
        EXPECT_EQ(bytes, first.client_info().token_serial_number()) << serial;
    }
    auto signer = std::make_unique<FakeSigner>();
    // An empty serial has to be refused before anything reaches the channel.
    signer->serial = "";
    Handshake h(std::move(signer));
    EXPECT_THROW(h.client.prepareFirstMessage(), AuthCertificateIsCorrupted);
    EXPECT_TRUE(h.channel.sent.empty());
}

TEST(PkiAuthenticationClientTest, ServerNonceOfSixteenBytesOnly)
{
    for (const std::size_t length : {0u, 15u, 17u, 32u})
    {
        Handshake h(std::make_unique<FakeSigner>());
        EXPECT_THROW(h.second(std::string(length, 'n')), AuthMissingMessagePart) << length;
        // The refused nonce must not be usable afterwards, so the third message fails as well and
        // nothing is sent.
        EXPECT_THROW(h.client.prepareThirdMessage(), AuthMissingMessagePart);
        EXPECT_TRUE(h.channel.sent.empty());
    }
}

TEST(PkiAuthenticationClientTest, ThirdMessageSignsBothNoncesAndTheServerId)
{
    Handshake h(std::make_unique<FakeSigner>());
    h.second();
    // The first message is skipped, which leaves the third as the only entry in the channel.
    h.client.prepareThirdMessage();
    ASSERT_EQ(1u, h.channel.sent.size());
    EXPECT_EQ(FrameType::AsymmetricAuthentication3, h.channel.sent[0].first);
    messages::AsymmetricAuthenticationMessage3 third;
    third.ParseFromString(h.channel.sent[0].second);
    messages::AsymmetricAuthenticationMessage3SignedContent content;
    // FakeSigner signs by returning its input, so the signature field parses directly as the
    // signed content.
    ASSERT_TRUE(content.ParseFromString(third.signature()));
    EXPECT_EQ(std::string(16, '\x11'), content.client_nonce());
    EXPECT_EQ(std::string(16, '\x22'), content.server_nonce());
    EXPECT_EQ(7u, content.server_id());
}

TEST(PkiAuthenticationClientTest, FourthMessageChecks)
{
    struct Case
    {
        const char* name;
        std::function<void(messages::AsymmetricAuthenticationMessage4SignedContent&, FakeSigner&)> change;
        bool emptySignature;
        int code;
    };
    using Content = messages::AsymmetricAuthenticationMessage4SignedContent;
    // Each case starts from content and a signer that would be accepted and names its one
    // deviation, with 0 as the code for acceptance. "Alice" against "alice" shows that the user
    // name is compared with regard to case.
    const std::vector<Case> cases = {
        {"accepted", [](Content&, FakeSigner&) {}, false, 0},
        {"empty signature", [](Content&, FakeSigner&) {}, true, 298},
        {"signature refused", [](Content&, FakeSigner& s) { s.verifies = false; }, false, 290},
        {"expired signer", [](Content&, FakeSigner& s) { s.expired = true; }, false, 298},
        {"user name in another case", [](Content& c, FakeSigner&) { c.set_user_name("Alice"); }, false, 293},
        {"client nonce empty", [](Content& c, FakeSigner&) { c.clear_client_nonce(); }, false, 293},
        {"client nonce of 15 bytes", [](Content& c, FakeSigner&) { c.set_client_nonce(std::string(15, '\x11')); },
         false, 293},
        {"client nonce differs", [](Content& c, FakeSigner&) { c.set_client_nonce(std::string(16, '\x12')); }, false,
         293},
        {"random not decrypted", [](Content&, FakeSigner& s) { s.decrypts = false; }, false, 297},
    };
    for (const auto& c : cases)
    {
        auto signer = std::make_unique<FakeSigner>();
        Content content = goodContent();
        // The change has to come before the signer is moved into the handshake.
        c.change(content, *signer);
        Handshake h(std::move(signer));
        h.second();
        h.client.prepareThirdMessage();
        try
        {
            h.fourth(content, c.emptySignature);
            // Reaching this line means nothing was thrown, so a case that expects a refusal fails
            // here; an unexpected refusal of the accepted case fails in the handler, where 0 is
            // compared with the code.
            EXPECT_EQ(0, c.code) << c.name;
            EXPECT_EQ(5u, h.client.getUserId());
            PkiKeyDeriver deriver;
            // Read as hex, 64 characters '3' are the 32 bytes of 0x33 that goodContent() sends as
            // the key, and 32 characters '1' are the client nonce of 16 bytes of 0x11, which is
            // the salt.
            const auto keys = deriver.get(Utilities::Binary(std::string(64, '3')), Utilities::Binary(std::string(32, '1')));
            EXPECT_EQ(keys.first, h.client.getSessionKey());
            EXPECT_EQ(keys.second, h.client.getSessionMacKey());
            EXPECT_EQ(Bytes(32, 0x33), h.client.getDecryptedKey());
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(c.code, e.code()) << c.name;
            // A refused fourth message must leave no session key behind.
            EXPECT_EQ(0u, h.client.getSessionKey().length()) << c.name;
        }
    }
}

TEST(PkiAuthenticationClientTest, EmptyOrUnreadableContentAndNoStore)
{
    {
        Handshake h(std::make_unique<FakeSigner>());
        h.second();
        messages::AsymmetricAuthenticationMessage4 proto;
        // Each 0xff byte announces another byte of a protobuf number that never ends, so parsing
        // the content fails although the signer accepted it.
        proto.set_signature("\xff\xff\xff");
        h.channel.next = proto.SerializeAsString();
        EXPECT_THROW(h.client.parseFourthMessage(), AuthInvalidContent);
    }
    {
        // Signer::verify can work without a store and then checks the signature alone; the client
        // has to refuse a null store even for good content.
        Handshake h(std::make_unique<FakeSigner>(), nullptr);
        h.second();
        EXPECT_THROW(h.fourth(goodContent()), AuthInvalidMessagePart);
    }
}
} // namespace
} // namespace quilox
