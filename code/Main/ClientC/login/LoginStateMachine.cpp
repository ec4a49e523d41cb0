/*
 * Gates server messages by the phase of the login: admit only reads the phase and throws on a type
 * it refuses, while secondHandled, fourthVerified and finished move it on. Those three set the
 * phase without checking the one before, so the caller must call them in handshake order.
 */
#include "login/LoginStateMachine.h"

#include <string>

#include "Protocol/FrameType.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
bool isHandshakeReply(std::uint8_t type)
{
    // Covers the replies of both handshakes, so a token login that is authenticated refuses 8 and
    // 10 as well as 4 and 6.
    return type == 4 || type == 6 || type == 8 || type == 10;
}

[[noreturn]] void refuse(std::uint8_t type)
{
    throw AuthMismatchedMessages("Message of type " + std::to_string(type) + " out of turn");
}
} // namespace

LoginStateMachine::LoginStateMachine(bool certificate)
    : mSecond(static_cast<std::uint8_t>(certificate ? FrameType::AsymmetricAuthentication2
                                                     : FrameType::SymmetricAuthentication2)),
      mFourth(static_cast<std::uint8_t>(certificate ? FrameType::AsymmetricAuthentication4
                                                     : FrameType::SymmetricAuthentication4))
{
}

void LoginStateMachine::admit(std::uint8_t type) const
{
    switch (mPhase)
    {
    case Phase::AwaitingSecond:
        // In a token login a 6 arriving here is refused, as mFourth counts only after
        // secondHandled.
        if (type != mSecond && type != static_cast<std::uint8_t>(FrameType::Error))
            refuse(type);
        return;
    case Phase::AwaitingFourth:
        if (type != mFourth && type != static_cast<std::uint8_t>(FrameType::Error))
            refuse(type);
        return;
    case Phase::Authenticated:
        if (isHandshakeReply(type))
            refuse(type);
        return;
    case Phase::Finished:
        // Even the error message is refused now.
        refuse(type);
    }
}

void LoginStateMachine::secondHandled()
{
    mPhase = Phase::AwaitingFourth;
}

void LoginStateMachine::fourthVerified()
{
    mPhase = Phase::Authenticated;
}

void LoginStateMachine::finished()
{
    mPhase = Phase::Finished;
}
} // namespace quilox
