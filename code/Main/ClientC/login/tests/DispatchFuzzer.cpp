// Arbitrary decrypted messages for the login's message handling, from every state: the first
// byte picks the state to start from and the handshake (an accepting fake or the real token
// handshake), then records of type, 2-byte length and payload follow until one fails.

#include <cstddef>
#include <cstdint>

#include "login/ConnectionMessageHandler.h"
#include "login/tests/LoginFakes.h"
#include "handshake/NonceGenerator.h"
#include "handshake/SymmetricAuthenticationProtocolClient.h"
#include "tokens/TokenPasswordGenerator.h"

using namespace quilox;

namespace
{
struct World
{
    World()
        : journal(std::make_shared<test::Journal>()),
          token(std::make_shared<test::FakeToken>(Utilities::Binary(32u, 7))),
          fakes(std::make_shared<test::RecordingPorts>(journal)),
          ports(test::RecordingPorts::bundle(fakes, token))
    {
    }
    std::shared_ptr<test::Journal> journal;
    std::shared_ptr<test::FakeToken> token;
    std::shared_ptr<test::RecordingPorts> fakes;
    ConnectionPorts ports;
};

Message messageOf(std::uint8_t type, const std::uint8_t* data, std::size_t size)
{
    // A frame of the type around the payload, read back as the receive loop would.
    Utilities::Binary frame(static_cast<unsigned int>(size + Message::kHeaderLength), 0);
    const std::uint32_t length = static_cast<std::uint32_t>(frame.length());
    for (int i = 0; i < 4; ++i)
        frame[static_cast<unsigned int>(i)] = static_cast<unsigned char>(length >> (8 * i));
    frame[4] = type;
    std::copy_n(data, size, frame.data() + Message::kHeaderLength);
    Message message;
    message.deserialize(frame, Utilities::Binary());
    return message;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World world;
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;

    Poco::BasicFIFOBuffer<char> out(1024, true);
    std::unique_ptr<AuthenticationProtocolClient> auth;
    if (mode & 0x04)
        auth = std::make_unique<SymmetricAuthenticationProtocolClient>(
            out, 1234, 7, nullptr, std::make_unique<TokenPasswordGenerator>(world.token, 0),
            std::make_unique<NonceGenerator>());
    else
        auth = std::make_unique<test::AcceptingAuthentication>(out, 1234);
    LoginSession session;
    session.userId = 1234;
    session.ignoreAgentProblems = (mode & 0x08) != 0;
    world.fakes->agentFails = (mode & 0x10) != 0;
    ConnectionMessageHandler handler(session, world.ports, *auth, out, [&out] { out.drain(out.used()); }, false);
    try
    {
        handler.sendAuthenticationMessage1();
        if (!(mode & 0x04))
        {
            if ((mode & 0x03) >= 1)
                handler.handle(Message(FrameType::SymmetricAuthentication2));
            if ((mode & 0x03) >= 2)
                handler.handle(Message(FrameType::SymmetricAuthentication4));
        }
        while (size >= 3)
        {
            const std::uint8_t type = data[0];
            const std::size_t length = std::min<std::size_t>(size - 3, data[1] | data[2] << 8);
            const Message message = messageOf(type, data + 3, length);
            data += 3 + length;
            size -= 3 + length;
            if (handler.handle(message))
                break;
        }
    }
    catch (const Poco::Exception&)
    {
        // Every refusal is a Poco exception that ends the attempt.
    }
    return 0;
}
