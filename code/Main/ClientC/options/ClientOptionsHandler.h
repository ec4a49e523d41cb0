#pragma once

#include <cstdint>
#include <string>

#include "Config/Loggable.h"
#include "framing/Message.h"
#include "tokens/TokenAccessPort.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
enum class ClientRunningMode : std::uint8_t;

// The client options of a login: the keep-alive switch and update notices are kept, the token
// lock and the PIN policy are written to the current token.
class ClientOptionsHandler : public Utilities::NonCopyable, public Loggable
{
public:
    ClientOptionsHandler(ClientRunningMode mode, TokenAccessPort& tokens);

    void parseMessage(const Message& message);
    void apply();
    void checkLockToken() const;
    bool mustPinPolicyUpdated();
    void updatePinPolicy();

    bool forceChangePin() const { return mForceChangePin; }
    bool isKeepAliveEnabled() const { return mKeepAlive; }
    bool forcePinComplexity() const { return mForcePinComplexity; }
    std::uint8_t getMinPinLength() const { return mMinPinLength; }
    bool isNotifyUpdatesEnabled() const { return mNotifyUpdates; }
    bool isUpdateEnabled() const { return mUpdateEnabled; }
    const std::string& getUpdateHash() const { return mUpdateHash; }
    const std::string& getUpdateUrl() const { return mUpdateUrl; }

private:
    QuiloxToken& token() const;

    const ClientRunningMode mMode;
    TokenAccessPort& mTokens;
    bool mKeepAlive = true;
    bool mLockToken = false;
    bool mForceChangePin = false;
    bool mForcePinComplexity = false;
    std::uint8_t mMinPinLength = 0;
    bool mNotifyUpdates = false;
    bool mUpdateEnabled = false;
    std::string mUpdateHash;
    std::string mUpdateUrl;
};
} // namespace quilox
