// The certificate handshake's answers from the server: the second message (server nonce and
// version) and the fourth (a CMS signature over the signed content, checked against the trust
// store, with the session key encrypted to the client's RSA key), through the real CMS signer.
// Byte 0: bit 0 has the fourth message's content signed by the trusted server key, bit 1 also
// puts the expected client nonce in it and encrypts its key to the client, so the checks behind
// the signature are reached. Bytes 1-2 give the length of the second message; the rest is the
// fourth message (or its signed content). Keys and certificates are made in memory at start.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "Crypto/OpenSSLProviders.h"
#include "handshake/tests/HandshakeFakes.h"
#include "handshake/KeyDeriver.h"
#include "handshake/PkiAuthenticationClient.h"
#include "handshake/PkiSigner.h"
#include "messages.pb.h"

using namespace quilox;

namespace
{
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A self-signed RSA certificate with the common name.
struct Identity
{
    explicit Identity(const char* commonName)
    {
        key = EVP_RSA_gen(2048);
        certificate = X509_new();
        require(key != nullptr && certificate != nullptr);
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 0x0A1B);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 3650);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, key);
        require(X509_sign(certificate, key, EVP_sha256()) > 0);
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

struct World
{
    World() : client("alice"), server("server.example"), serverSigner(server.certificate, server.key)
    {
        store = X509_STORE_new();
        X509_STORE_add_cert(store, server.certificate);
    }
    Identity client;
    Identity server;
    PkiSigner serverSigner;
    X509_STORE* store = nullptr;
};

std::string bytesOf(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool providers = [] {
        Crypto::loadOpenSSLProviders();
        return true;
    }();
    (void)providers;
    static World* world = new World();
    if (size < 3 || size > 65536)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t secondLength = std::min<std::size_t>(size - 3, data[1] | data[2] << 8);
    const std::string second(reinterpret_cast<const char*>(data + 3), secondLength);
    std::string fourth(reinterpret_cast<const char*>(data + 3 + secondLength), size - 3 - secondLength);

    if (flags & 1)
    {
        if (flags & 2)
        {
            messages::AsymmetricAuthenticationMessage4SignedContent content;
            content.ParseFromString(fourth);
            content.set_client_nonce(std::string(16, '\x11'));
            const std::string& key = content.encrypted_key();
            const auto encrypted = world->serverSigner.encrypt(std::vector<unsigned char>(key.begin(), key.end()),
                                                               world->client.certificate);
            if (encrypted)
                content.set_encrypted_key(bytesOf(*encrypted));
            fourth = content.SerializeAsString();
        }
        std::string error;
        messages::AsymmetricAuthenticationMessage4 message;
        message.set_signature(bytesOf(world->serverSigner.sign(std::vector<unsigned char>(fourth.begin(), fourth.end()), error)));
        fourth = message.SerializeAsString();
    }

    test::ScriptedChannel channel;
    test::FixedNonce nonces;
    PkiKeyDeriver deriver;
    PkiAuthenticationClient handshake(channel, nonces, 7, std::make_unique<test::EmptyInfo>(),
                                      std::make_unique<PkiSigner>(world->client.certificate, world->client.key),
                                      deriver, world->store);
    try
    {
        handshake.prepareFirstMessage();
        channel.next = second;
        handshake.parseSecondMessage();
        handshake.prepareThirdMessage();
        channel.next = fourth;
        handshake.parseFourthMessage();
        require(handshake.getSessionKey().length() == 32 && handshake.getSessionMacKey().length() == 32);
    }
    catch (const Poco::Exception&)
    {
        // A refused answer ends the login with its code.
        require(handshake.getSessionKey().length() == 0);
    }
    return 0;
}
