// Arbitrary bodies of the server's session messages to their handlers: client options and
// server neighbours written into a virtual token (in a private folder) and read back, the
// offered second-factor methods with the user's answer, and the QR code of a phone
// registration. Byte 0 picks the handler, byte 1 the zone and the answer; the rest is the body.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "options/ClientOptionsHandler.h"
#include "clientinfo/ClientRunningMode.h"
#include "framing/tests/FrameTestSupport.h"
#include "FuzzScratchDirectory.h"
#include "notices/IUserInterfaceHost.h"
#include "secondfactor/MfaAnswers.h"
#include "secondfactor/MfaHandler.h"
#include "framing/PayloadParse.h"
#include "QuiloxToken.h"
#include "QuiloxTokenManager.h"
#include "options/ServerNeighborHandler.h"
#include "tokens/TokenAccessPort.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/TextConversions.h"
#include "Zone.h"
#include "messages.pb.h"

using namespace quilox;

namespace
{
void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Answers every second-factor question at once with what the input chose, and keeps the QR path.
class AnsweringHost : public IUserInterfaceHost
{
public:
    explicit AnsweringHost(std::shared_ptr<MfaAnswers> answers) : mAnswers(std::move(answers)) {}
    void sendMessage(void* payload, unsigned id) override
    {
        if (id == MessageID::ReadOtp)
            mAnswers->giveOtp(choice.text);
        else if (id == MessageID::SelectMfaMethodOrCode)
            mAnswers->giveChoice(choice);
        else if (id == MessageID::SendQrCode)
            qr = *static_cast<std::string*>(payload);
        UserInterfaceMessage::freePayload(payload, id);
    }
    MfaMethodOrOtp choice;
    std::string qr;

private:
    std::shared_ptr<MfaAnswers> mAnswers;
};

struct World : TokenAccessPort
{
    World()
        : answers(std::make_shared<MfaAnswers>()), host(std::make_shared<AnsweringHost>(answers)), installed(host),
          mfa(answers, std::chrono::milliseconds(0))
    {
        const std::wstring path = Utilities::from_utf8(fuzzScratchDirectory().file("token.usf"));
        QuiloxTokenManager::instance().createVirtualToken(path, Utilities::Binary(16, 0x21), L"1234");
        token = QuiloxTokenManager::instance().attach(path, TokenLib::Token::Virtual);
        require(token != nullptr);
        token->open();
        token->getRawToken()->init(Utilities::Binary());
        std::vector<Zone> zones(3);
        for (std::uint8_t i = 0; i < zones.size(); ++i)
            zones[i].setZoneNumber(i);
        token->writeZones(zones);
        token->writeBitwiseFields();
        // Released before the static objects go, as the programs do.
        std::atexit([] { QuiloxTokenManager::release(); });
    }
    std::recursive_mutex& getMutex() override { return QuiloxTokenManager::instance().getMutex(); }
    QuiloxToken* currentToken() override { return token; }

    std::shared_ptr<MfaAnswers> answers;
    std::shared_ptr<AnsweringHost> host;
    UserInterfaceMessage installed;
    MfaHandler mfa;
    QuiloxToken* token = nullptr;
};

Message messageOf(FrameType type, const std::uint8_t* data, std::size_t size)
{
    return test::messageWith(type, test::toBytes(data, size));
}

void neighbours(World& world, const Message& message, std::uint8_t zone)
{
    ServerNeighborHandler handler(7, zone, ClientRunningMode::Console, world);
    handler.parseMessage(message);
    handler.apply();
    std::vector<Server> stored;
    world.token->readServers(stored);
    require(stored.size() <= ServerNeighborHandler::kMaximumServers);
    for (const Server& server : stored)
        for (char c : server.name())
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World* world = new World();
    if (size < 2 || size > 65536)
        return 0;
    const std::uint8_t selector = data[0];
    const std::uint8_t zone = data[1] % 3;
    world->host->choice.kind = (data[1] & 0x80) != 0 ? MfaMethodOrOtp::kCode : MfaMethodOrOtp::kMethod;
    world->host->choice.text = (data[1] & 0x40) != 0 ? "totp" : "123456";
    data += 2;
    size -= 2;
    try
    {
        switch (selector % 5)
        {
        case 0:
        {
            ClientOptionsHandler handler(ClientRunningMode::Console, *world);
            handler.parseMessage(messageOf(FrameType::ClientOptions, data, size));
            if (handler.mustPinPolicyUpdated())
                handler.updatePinPolicy();
            handler.apply();
            handler.checkLockToken();
            break;
        }
        case 1:
            neighbours(*world, messageOf(FrameType::ServerNeighbor, data, size), zone);
            break;
        case 2:
        {
            const Message offered = messageOf(FrameType::MfaOfferedTypes, data, size);
            for (const std::string& name : MfaHandler::supportedMfaMethodListCreator(offered))
                require(MfaHandler::getMfaMethodStr(MfaHandler::getMfaMethodId(name)) == name);
            (void)world->mfa.getSelectedMethodMessage(offered, zone);
            break;
        }
        case 3:
        {
            // The code asked for, as the login asks for it on this message.
            const auto request = parsePayload<messages::MfaTypeRequest>(messageOf(FrameType::MfaRequest, data, size));
            (void)world->mfa.getOtpMessage(zone, MfaHandler::getMfaMethodStr(request.type()), request.phone_number(),
                                           request.seconds_for_new_otp());
            break;
        }
        default:
            world->host->qr.clear();
            world->mfa.mfaRegisterPhoneByQrCodeMessage(messageOf(FrameType::MfaRegisterPhoneByQrCode, data, size));
            require(world->host->qr.rfind("M4,4h1v1h-1z", 0) == 0);
            break;
        }
    }
    catch (const Poco::Exception&)
    {
        // A refused body or answer ends the login with a Poco exception.
    }
    return 0;
}
