#pragma once

#include <cstdint>

namespace quilox
{
// Which server messages one login attempt accepts. Before the fourth handshake message is
// verified only the next handshake reply and the error message; afterwards everything but a
// handshake reply; after the final message nothing. A message out of turn raises
// AuthMismatchedMessages (293).
class LoginStateMachine
{
public:
    enum class Phase : std::uint8_t
    {
        AwaitingSecond,
        AwaitingFourth,
        Authenticated,
        Finished,
    };

    // The certificate handshake replies with types 8 and 10, the token handshake with 4 and 6.
    explicit LoginStateMachine(bool certificate);

    void admit(std::uint8_t type) const;
    void secondHandled();
    void fourthVerified();
    void finished();
    Phase phase() const { return mPhase; }
    bool isAuthenticated() const { return mPhase == Phase::Authenticated; }

private:
    std::uint8_t mSecond;
    std::uint8_t mFourth;
    Phase mPhase = Phase::AwaitingSecond;
};
} // namespace quilox
