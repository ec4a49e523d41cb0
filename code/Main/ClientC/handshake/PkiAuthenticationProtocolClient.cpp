/*
 * Adapts the certificate handshake to the interface a connection drives. Each parse step points
 * mCurrent at the received message, lets the inner client read it through the channel, and copies
 * the results into the base class fields that the getters return.
 */
#include "handshake/PkiAuthenticationProtocolClient.h"

namespace quilox
{
// The user id starts as 0 and is known only after the fourth message. A null generator selects the
// OpenSSL-backed NonceGenerator.
PkiAuthenticationProtocolClient::PkiAuthenticationProtocolClient(Poco::BasicFIFOBuffer<char>& out,
                                                                 std::uint32_t serverId,
                                                                 std::unique_ptr<ClientInfoProvider> provider,
                                                                 std::unique_ptr<Signer> signer, X509_STORE* store,
                                                                 std::unique_ptr<RandomGenerator<16>> nonceGenerator)
    : AuthenticationProtocolClient(out, 0, serverId),
      mChannel(out, mCurrent),
      mNonceGenerator(nonceGenerator ? std::move(nonceGenerator) : std::make_unique<NonceGenerator>()),
      mClient(mChannel, *mNonceGenerator, serverId, std::move(provider), std::move(signer), mKeyDeriver, store)
{
    mAuthenticationType = 4;
}

void PkiAuthenticationProtocolClient::createMessage1() { mClient.prepareFirstMessage(); }

void PkiAuthenticationProtocolClient::parseMessage2(const Message& message)
{
    // The channel holds a reference to this pointer, so setting it is enough to make the message
    // readable. The message is borrowed for the call only.
    mCurrent = &message;
    mClient.parseSecondMessage();
    mCurrent = nullptr;
    mServerVersion = mClient.serverVersion();
}

void PkiAuthenticationProtocolClient::createMessage3() { mClient.prepareThirdMessage(); }

void PkiAuthenticationProtocolClient::parseMessage4(const Message& message)
{
    mCurrent = &message;
    mClient.parseFourthMessage();
    mCurrent = nullptr;
    // Reached only when the fourth message was accepted, because a refusal leaves by exception.
    mSessionCryptoKey = mClient.getSessionKey();
    mSessionMacKey = mClient.getSessionMacKey();
    mUserId = mClient.getUserId();
}
} // namespace quilox
