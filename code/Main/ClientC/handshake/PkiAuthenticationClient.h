#pragma once

#include <array>
#include <memory>

#include "clientinfo/ClientInfoProvider.h"
#include "Config/Version.h"
#include "handshake/KeyDeriver.h"
#include "handshake/MessageChannel.h"
#include "handshake/RandomGenerator.h"
#include "handshake/Signer.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
// The certificate handshake (frame types 7 to 10): the client signs both nonces and the server id
// with CMS; the server answers with a signed content carrying a 32-byte key encrypted to the
// client's RSA key, from which both session keys are derived with the client nonce. The server's
// signature is checked against the trust store of the management servers' authorities.
class PkiAuthenticationClient : public Utilities::NonCopyable
{
public:
    static constexpr std::size_t kNonceLength = 16;

    // store: the trust store (owned by the caller); a null store refuses every fourth message.
    PkiAuthenticationClient(Channel& channel, RandomGenerator<16>& nonceGenerator, std::uint32_t serverId,
                            std::unique_ptr<ClientInfoProvider> provider, std::unique_ptr<Signer> signer,
                            KeyDeriver& keyDeriver, X509_STORE* store);
    ~PkiAuthenticationClient() override;

    void prepareFirstMessage();
    // A server nonce other than 16 bytes is refused with 291.
    void parseSecondMessage();
    void prepareThirdMessage();
    void parseFourthMessage();

    const Version& serverVersion() const { return mServerVersion; }
    const Utilities::Binary& getSessionKey() const { return mSessionKey; }
    const Utilities::Binary& getSessionMacKey() const { return mSessionMacKey; }
    std::uint32_t getUserId() const { return mUserId; }
    std::vector<unsigned char> getDecryptedKey() const { return mDecryptedKey; }

private:
    Channel& mChannel;
    RandomGenerator<16>& mNonceGenerator;
    std::array<unsigned char, kNonceLength> mClientNonce{};
    std::array<unsigned char, kNonceLength> mServerNonce{};
    bool mHaveServerNonce = false;
    std::uint32_t mServerId;
    std::unique_ptr<Signer> mSigner;
    std::unique_ptr<ClientInfoProvider> mProvider;
    KeyDeriver& mKeyDeriver;
    X509_STORE* mStore;
    Version mServerVersion;
    std::vector<unsigned char> mDecryptedKey;
    Utilities::Binary mSessionKey;
    Utilities::Binary mSessionMacKey;
    std::uint32_t mUserId = 0;
};
} // namespace quilox
