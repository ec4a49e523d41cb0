#pragma once

#include <cstdint>

#include <Poco/FIFOBuffer.h>

#include "Config/Version.h"
#include "framing/Message.h"
#include "Utilities/Binary.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
// One side of a login handshake as a connection drives it: createMessage1, then on the second
// message parseMessage2 and createMessage3, then parseMessage4. Each create appends its frame to
// the connection's output FIFO. The session keys are valid only once parseMessage4 accepted.
class AuthenticationProtocolClient : public Utilities::NonCopyable
{
public:
    ~AuthenticationProtocolClient() override;

    virtual void createMessage1() = 0;
    virtual void parseMessage2(const Message& message) = 0;
    virtual void createMessage3() = 0;
    virtual void parseMessage4(const Message& message) = 0;

    const Utilities::Binary& getSessionCryptoKey() const { return mSessionCryptoKey; }
    const Utilities::Binary& getSessionMacKey() const { return mSessionMacKey; }
    const Version& getServerVersion() const { return mServerVersion; }
    std::uint32_t getUserID() const { return mUserId; }
    std::uint32_t getAuthenticationType() const { return mAuthenticationType; }

protected:
    AuthenticationProtocolClient(Poco::BasicFIFOBuffer<char>& out, std::uint32_t userId, std::uint32_t serverId);

    Poco::BasicFIFOBuffer<char>& mOut;
    std::uint32_t mAuthenticationType = 1;
    Version mServerVersion;
    Utilities::Binary mSessionCryptoKey;
    Utilities::Binary mSessionMacKey;
    std::uint32_t mServerId;
    std::uint32_t mUserId;
};
} // namespace quilox
