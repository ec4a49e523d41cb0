#include <cstring>
#include <deque>

#include <Poco/FIFOBuffer.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "Crypto/CipherEngine.h"
#include "framing/LittleEndian.h"
#include "login/tests/LoginFakes.h"
#include "handshake/SymmetricAuthenticationProtocolClient.h"
#include "tokens/TokenPasswordGenerator.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
using Nonce = std::array<unsigned char, 16>;

Nonce nonceOf(unsigned char fill)
{
    Nonce nonce;
    nonce.fill(fill);
    return nonce;
}

class ScriptedNonces : public RandomGenerator<16>
{
public:
    explicit ScriptedNonces(std::deque<Nonce> nonces) : mNonces(std::move(nonces)) {}
    Nonce get() override
    {
        Nonce nonce = mNonces.front();
        mNonces.pop_front();
        return nonce;
    }

private:
    std::deque<Nonce> mNonces;
};

class CountingPassword : public PasswordGenerator
{
public:
    explicit CountingPassword(int& calls) : mCalls(calls) {}
    void generate(Utilities::Binary&) const override { ++mCalls; }

private:
    int& mCalls;
};

std::string bytesOf(const unsigned char* data, std::size_t length)
{
    return std::string(reinterpret_cast<const char*>(data), length);
}

std::string cbc(const Utilities::Binary& key, const std::string& iv, const std::string& data, bool decrypt)
{
    auto engine = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc);
    engine->setPaddingState(false);
    engine->setKey(key);
    const Utilities::Binary ivBytes(reinterpret_cast<const unsigned char*>(iv.data()), 16);
    std::string out(data.size() + 32, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(data.data());
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    const int n = decrypt ? engine->decrypt(in, static_cast<int>(data.size()), o, ivBytes)
                          : engine->encrypt(in, static_cast<int>(data.size()), o, ivBytes);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Message takeFrame(Poco::BasicFIFOBuffer<char>& out)
{
    Message message;
    message.deserialize(out, Utilities::Binary());
    return message;
}

Message messageOf(FrameType type, const google::protobuf::Message& payload)
{
    Message message(type);
    message.setPayload(payload);
    return message;
}

// One handshake from the client's side with the server's messages built by the test.
struct Handshake
{
    static constexpr std::uint32_t kUser = 4321;
    static constexpr std::uint32_t kServer = 77;

    Handshake(bool identity = false, std::string serverNonce = std::string(16, '\x5c'))
        : token(std::make_shared<test::FakeToken>(Utilities::Binary(std::string(64, 'a')))),
          out(1024, true),
          serverNonce(std::move(serverNonce))
    {
        token->identity = identity;
        client = std::make_unique<SymmetricAuthenticationProtocolClient>(
            out, kUser, kServer, nullptr, std::make_unique<TokenPasswordGenerator>(token, 3),
            std::make_unique<ScriptedNonces>(std::deque<Nonce>{nonceOf(0x11), nonceOf(0x22)}));
    }

    Message second(bool withVersion = true) const
    {
        messages::SymmetricAuthenticationMessage2 m2;
        m2.set_server_nonce(serverNonce);
        m2.set_authentication_type(1);
        if (withVersion)
        {
            auto* v = m2.mutable_server_version();
            v->set_major(6);
            v->set_minor(10);
            v->set_release(2);
            v->set_revision(9);
        }
        return messageOf(FrameType::SymmetricAuthentication2, m2);
    }

    // Through message 3; returns its decrypted proof.
    std::string throughThird()
    {
        client->createMessage1();
        takeFrame(out);
        client->parseMessage2(second());
        client->createMessage3();
        const Message third = takeFrame(out);
        EXPECT_EQ(FrameType::SymmetricAuthentication3, third.getType());
        EXPECT_EQ(0, third.getFlags());
        messages::SymmetricAuthenticationMessage3 m3;
        EXPECT_TRUE(m3.ParseFromArray(third.getPayload(), static_cast<int>(third.getPayloadLength())));
        thirdIv = m3.random_sequence();
        thirdFields = m3.encrypted_fields();
        return cbc(client->handshakeKey(), thirdIv, thirdFields, true);
    }

    Message fourth(const std::string& plain, const std::string& iv = std::string(16, '\x01')) const
    {
        messages::SymmetricAuthenticationMessage4 m4;
        m4.set_random_sequence(iv);
        const std::size_t whole = plain.size() / 16 * 16;
        std::string fields = cbc(client->handshakeKey(), std::string(16, '\x01'), plain.substr(0, whole), false);
        fields += plain.substr(whole);
        m4.set_encrypted_fields(fields);
        return messageOf(FrameType::SymmetricAuthentication4, m4);
    }

    static std::string proof(const std::string& first, const std::string& second, std::uint32_t user,
                             std::size_t length = 48)
    {
        std::string plain = first + second + std::string(4, '\0');
        le::put32(reinterpret_cast<unsigned char*>(&plain[32]), user);
        plain.resize(length, '\0');
        return plain;
    }

    std::shared_ptr<test::FakeToken> token;
    Poco::BasicFIFOBuffer<char> out;
    std::string serverNonce;
    std::unique_ptr<SymmetricAuthenticationProtocolClient> client;
    std::string thirdIv;
    std::string thirdFields;
};

TEST(SymmetricHandshakeTest, FirstMessageCarriesUserAndFirstNonceUnencrypted)
{
    Handshake h;
    h.client->createMessage1();
    const Message first = takeFrame(h.out);
    EXPECT_EQ(FrameType::SymmetricAuthentication1, first.getType());
    EXPECT_EQ(0, first.getFlags());
    messages::SymmetricAuthenticationMessage1 m1;
    ASSERT_TRUE(m1.ParseFromArray(first.getPayload(), static_cast<int>(first.getPayloadLength())));
    EXPECT_EQ(Handshake::kUser, m1.user_id());
    EXPECT_EQ(std::string(16, '\x11'), m1.client_nonce());
}

TEST(SymmetricHandshakeTest, ThirdMessageIs48BytesWithSecondNonceServerNonceServerIdAndZeros)
{
    Handshake h;
    const std::string plain = h.throughThird();
    EXPECT_EQ(16u, h.thirdIv.size());
    ASSERT_EQ(48u, h.thirdFields.size());
    EXPECT_EQ(std::string(16, '\x22'), plain.substr(0, 16));
    EXPECT_EQ(h.serverNonce, plain.substr(16, 16));
    EXPECT_EQ(Handshake::kServer, le::get32(reinterpret_cast<const unsigned char*>(plain.data()) + 32));
    EXPECT_EQ(std::string(12, '\0'), plain.substr(36));
    EXPECT_EQ(3, h.token->lastSlot);
}

TEST(SymmetricHandshakeTest, IdentityTokenGivesPbkdf2OfTheHexDigest)
{
    Handshake h(true);
    h.throughThird();
    // Computed straight with OpenSSL: S = nonce1 || server nonce, password = HEX(SHA-256(S)).
    const std::string s = std::string(16, '\x11') + h.serverNonce;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), digest);
    std::string hex;
    for (unsigned char c : digest)
    {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    unsigned char k[96];
    ASSERT_EQ(1, PKCS5_PBKDF2_HMAC(hex.data(), static_cast<int>(hex.size()),
                                   reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), 1,
                                   EVP_sha256(), sizeof k, k));
    EXPECT_EQ(bytesOf(k, 32), bytesOf(h.client->handshakeKey().data(), h.client->handshakeKey().length()));
    EXPECT_EQ(bytesOf(k + 32, 32),
              bytesOf(h.client->getSessionCryptoKey().data(), h.client->getSessionCryptoKey().length()));
    EXPECT_EQ(bytesOf(k + 64, 32), bytesOf(h.client->getSessionMacKey().data(), h.client->getSessionMacKey().length()));
}

TEST(SymmetricHandshakeTest, TokenKeyChangesTheDerivation)
{
    Handshake identity(true), keyed(false);
    identity.throughThird();
    keyed.throughThird();
    EXPECT_NE(identity.client->handshakeKey(), keyed.client->handshakeKey());
}

TEST(SymmetricHandshakeTest, FourthMessageChecks)
{
    const std::string server(16, '\x5c'), first(16, '\x11'), second(16, '\x22');
    struct Case
    {
        const char* name;
        std::string plain;
        std::string iv;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"right echoes", Handshake::proof(server, second, Handshake::kUser), std::string(16, '\x01'), true},
        {"first nonce echoed instead of the second", Handshake::proof(server, first, Handshake::kUser),
         std::string(16, '\x01'), false},
        {"another server nonce", Handshake::proof(std::string(16, 'x'), second, Handshake::kUser),
         std::string(16, '\x01'), false},
        {"another user id", Handshake::proof(server, second, Handshake::kUser + 1), std::string(16, '\x01'), false},
        {"proof of 32 bytes", Handshake::proof(server, second, Handshake::kUser).substr(0, 32),
         std::string(16, '\x01'), false},
        {"proof not whole blocks", Handshake::proof(server, second, Handshake::kUser, 47), std::string(16, '\x01'),
         false},
        {"empty proof", std::string(), std::string(16, '\x01'), false},
        {"short IV", Handshake::proof(server, second, Handshake::kUser), std::string(8, '\x01'), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Handshake h;
        h.throughThird();
        const Message fourth = h.fourth(c.plain, c.iv);
        if (c.accepted)
        {
            EXPECT_NO_THROW(h.client->parseMessage4(fourth));
            EXPECT_EQ(32u, h.client->getSessionCryptoKey().length());
        }
        else
        {
            try
            {
                h.client->parseMessage4(fourth);
                ADD_FAILURE() << "accepted";
            }
            catch (const InvalidAuthenticationKeyException& e)
            {
                EXPECT_EQ(256, e.code());
            }
        }
    }
}

TEST(SymmetricHandshakeTest, ServerNonceOtherThan16BytesFailsBeforeAnyKeyIsDerived)
{
    for (std::size_t length : {0u, 15u, 17u, 32u})
    {
        SCOPED_TRACE(length);
        int calls = 0;
        Poco::BasicFIFOBuffer<char> out(1024, true);
        SymmetricAuthenticationProtocolClient client(
            out, 1, 2, nullptr, std::make_unique<CountingPassword>(calls),
            std::make_unique<ScriptedNonces>(std::deque<Nonce>{nonceOf(1), nonceOf(2)}));
        Handshake shape(false, std::string(length, 'n'));
        try
        {
            client.parseMessage2(shape.second());
            ADD_FAILURE() << "accepted";
        }
        catch (const InvalidAuthenticationKeyException& e)
        {
            EXPECT_EQ(256, e.code());
        }
        EXPECT_THROW(client.createMessage3(), InvalidAuthenticationKeyException);
        EXPECT_EQ(0, calls);
        EXPECT_EQ(0u, client.getSessionCryptoKey().length());
    }
}

TEST(SymmetricHandshakeTest, ServerVersionIsKeptOnlyWhenSent)
{
    Handshake with, without;
    with.client->parseMessage2(with.second(true));
    without.client->parseMessage2(without.second(false));
    EXPECT_EQ("6.10.2.9", with.client->getServerVersion().toString());
    EXPECT_EQ("0.0.0.0", without.client->getServerVersion().toString());
}

TEST(SymmetricHandshakeTest, TokenFailureReachesTheCaller)
{
    Handshake h;
    h.token->failEncryption = true;
    h.client->createMessage1();
    h.client->parseMessage2(h.second());
    EXPECT_THROW(h.client->createMessage3(), Poco::NotFoundException);
}
} // namespace
} // namespace quilox
