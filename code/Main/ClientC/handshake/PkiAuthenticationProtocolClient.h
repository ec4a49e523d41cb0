/*
 * Bundles the channel, nonce generator, key deriver and handshake client into one object that a
 * connection can own and drive.
 */
#pragma once

#include "handshake/AuthenticationProtocolClient.h"
#include "handshake/KeyDeriver.h"
#include "handshake/MessageChannel.h"
#include "handshake/NonceGenerator.h"
#include "handshake/PkiAuthenticationClient.h"

namespace quilox
{
// The certificate handshake as a connection drives it (authentication type 4).
class PkiAuthenticationProtocolClient : public AuthenticationProtocolClient
{
public:
    PkiAuthenticationProtocolClient(Poco::BasicFIFOBuffer<char>& out, std::uint32_t serverId,
                                    std::unique_ptr<ClientInfoProvider> provider, std::unique_ptr<Signer> signer,
                                    X509_STORE* store,
                                    std::unique_ptr<RandomGenerator<16>> nonceGenerator = nullptr);

    void createMessage1() override;
    void parseMessage2(const Message& message) override;
    void createMessage3() override;
    void parseMessage4(const Message& message) override;

    const PkiAuthenticationClient& client() const { return mClient; }

private:
    // Declaration order matters from here on: members are built top to bottom, and mClient comes
    // last because it keeps references to the channel, generator and deriver and draws its nonce
    // while being constructed. Destruction runs in reverse, so mClient goes first.
    const Message* mCurrent = nullptr;
    MessageChannel mChannel;
    std::unique_ptr<RandomGenerator<16>> mNonceGenerator;
    PkiKeyDeriver mKeyDeriver;
    PkiAuthenticationClient mClient;
};
} // namespace quilox
