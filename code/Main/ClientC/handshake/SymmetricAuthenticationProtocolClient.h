#pragma once

#include <array>
#include <memory>

#include "handshake/AuthenticationProtocolClient.h"
#include "clientinfo/ClientInfoProvider.h"
#include "Crypto/CipherEngine.h"
#include "handshake/PasswordGenerator.h"
#include "handshake/RandomGenerator.h"

namespace quilox
{
namespace messages
{
class SymmetricAuthenticationMessage2;
}

// The token handshake (frame types 3 to 6). The token encrypts SHA-256 of the first client
// nonce and the server nonce under the zone key; PBKDF2 over that result yields the handshake
// key and the two session keys. Messages 3 and 4 carry zelk2fast-CBC proofs under the
// handshake key. Every refusal of the server's values raises InvalidAuthenticationKeyException.
class SymmetricAuthenticationProtocolClient : public AuthenticationProtocolClient
{
public:
    static constexpr std::size_t kNonceLength = 16;
    // Nonce, nonce and a 32-bit id.
    static constexpr std::size_t kProofLength = 36;

    SymmetricAuthenticationProtocolClient(Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId,
                                          std::uint32_t serverId, std::unique_ptr<ClientInfoProvider> clientInfo,
                                          std::unique_ptr<PasswordGenerator> passwordGenerator,
                                          std::unique_ptr<RandomGenerator<16>> nonceGenerator);
    ~SymmetricAuthenticationProtocolClient() override;

    void createMessage1() override;
    // A server nonce other than 16 bytes is refused before any key is derived.
    void parseMessage2(const Message& message) override;
    void createMessage3() override;
    // A proof that is not whole blocks or shorter than 36 bytes is refused unread; the echoed
    // nonces are compared in constant time.
    void parseMessage4(const Message& message) override;

    const Utilities::Binary& handshakeKey() const { return mHandshakeKey; }

private:
    // Narrowed to 8, 8, 8 and 16 bits; a message without a version leaves it as it was.
    void setServerVersion(const messages::SymmetricAuthenticationMessage2& message);
    void involvePskInSymmetricKey();

    std::array<unsigned char, kNonceLength> mFirstNonce{};
    std::array<unsigned char, kNonceLength> mSecondNonce{};
    Utilities::Binary mServerNonce;
    Utilities::Binary mMessage3Iv;
    Utilities::Binary mMessage4Iv;
    Utilities::Binary mHandshakeKey;
    std::unique_ptr<Crypto::CipherEngine> mCipher;
    std::unique_ptr<ClientInfoProvider> mClientInfo;
    std::unique_ptr<PasswordGenerator> mPasswordGenerator;
    std::unique_ptr<RandomGenerator<16>> mNonceGenerator;
};
} // namespace quilox
