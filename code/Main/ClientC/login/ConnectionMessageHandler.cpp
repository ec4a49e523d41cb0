#include "login/ConnectionMessageHandler.h"

#include <set>

#include "Config/ErrorMessageTranslator.h"
#include "framing/PayloadParse.h"
#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "Protocol/ClientVersion.h"
#include "Protocol/KeepAliveAuthenticator.h"
#include "Protocol/MfaTypeText.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringUtils.h"

namespace quilox
{
namespace
{
constexpr std::uint8_t typeOf(FrameType type)
{
    return static_cast<std::uint8_t>(type);
}

std::string shown(const std::string& serverText)
{
    return removeControlCharacters(serverText);
}

bool isNonZeroNumber(const std::string& text)
{
    try
    {
        return std::stoul(text) != 0;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

ConnectionMessageHandler::ConnectionMessageHandler(LoginSession& session, const ConnectionPorts& ports,
                                                   AuthenticationProtocolClient& auth,
                                                   Poco::BasicFIFOBuffer<char>& out, std::function<void()> send,
                                                   bool certificate)
    : mSession(session), mPorts(ports), mAuth(auth), mOut(out), mSend(std::move(send)), mState(certificate)
{
}

ConnectionMessageHandler::~ConnectionMessageHandler()
{
    joinPrepareThread();
}

void ConnectionMessageHandler::joinPrepareThread()
{
    if (mPrepareThread.joinable())
        mPrepareThread.join();
}

const Utilities::Binary& ConnectionMessageHandler::receiveKey() const
{
    static const Utilities::Binary none;
    return mState.isAuthenticated() ? mAuth.getSessionCryptoKey() : none;
}

std::string ConnectionMessageHandler::keepAliveHmac() const
{
    const auto& key = mAuth.getSessionMacKey();
    return KeepAliveAuthenticator::compute(key.data(), key.length(), mSession.userId);
}

void ConnectionMessageHandler::log(spdlog::level::level_enum level, const std::string& text, std::uint32_t code) const
{
    writeLogLine(level, Loggable::message(text, mSession.userId, code, mSession.zone));
}

void ConnectionMessageHandler::sendMessage(Message& message)
{
    message.serialize(mOut, false, Utilities::Binary());
    mSend();
}

void ConnectionMessageHandler::sendAck(std::uint8_t type)
{
    Message ack(static_cast<FrameType>(type));
    sendMessage(ack);
    log(spdlog::level::debug, "Ack sent.");
}

void ConnectionMessageHandler::sendAuthenticationMessage1()
{
    mAuth.createMessage1();
    mSend();
    log(spdlog::level::debug, "Authentication message 1 sent.");
}

bool ConnectionMessageHandler::handle(const Message& message)
{
    const auto type = typeOf(message.getType());
    mState.admit(type);
    mSecondFactorOpen = false;
    applyPoliciesOnLastPoliciesMessage(type);
    switch (message.getType())
    {
    case FrameType::SymmetricAuthentication2:
    case FrameType::AsymmetricAuthentication2:
        receiveAuthenticationMessage2(message);
        sendAuthenticationMessage3();
        mState.secondHandled();
        break;
    case FrameType::SymmetricAuthentication4:
    case FrameType::AsymmetricAuthentication4:
        receiveAuthenticationMessage4(message);
        mState.fourthVerified();
        sendAuthenticatedMessage();
        break;
    case FrameType::ClientOptions:
        receiveClientOptionsMessage(message);
        break;
    case FrameType::HealthCheck:
        receiveHealthCheckMessage(message);
        break;
    case FrameType::ServerAccessPolicy:
        receiveServerAccessPolicyMessage(message);
        break;
    case FrameType::ServerAccessPolicyKey:
        receiveServerAccessPolicyKeyMessage(message);
        break;
    case FrameType::AdvancedPolicies:
        receiveAdvancedPoliciesMessage(message);
        break;
    case FrameType::ModernPolicies:
        receiveModernPoliciesMessage(message);
        break;
    case FrameType::ServerNeighbor:
        receiveServerNeighborMessage(message);
        break;
    case FrameType::Dns:
        receiveDnsMessage(message);
        break;
    case FrameType::Script:
        receiveScriptMessage(message);
        break;
    case FrameType::SystemReady:
        receiveSystemReadyMessage(message);
        break;
    case FrameType::Final:
        receiveFinalMessage();
        mState.finished();
        return true;
    case FrameType::Error:
        receiveErrorMessage(message);
    case FrameType::MfaRegisterPhoneByQrCode:
        receiveMfaRegisterByQrcodeMessage();
    case FrameType::MfaRequest:
        receiveMfaMessage(message);
        break;
    case FrameType::MfaOfferedTypes:
        receiveMfaAvailableMethods(message);
        break;
    default:
        receiveUnknownMessage(type);
        break;
    }
    return false;
}

void ConnectionMessageHandler::applyPoliciesOnLastPoliciesMessage(std::uint8_t type)
{
    if (!mState.isAuthenticated() || type <= 17 || type == typeOf(FrameType::ModernPolicies) || mPoliciesApplied)
        return;
    if (!mPorts.policies->hasAnyPolicies())
        return;
    mPorts.policies->sendPoliciesToService(mSession.zone);
    mPoliciesApplied = true;
}

void ConnectionMessageHandler::checkAgentServiceStatus(std::uint8_t type, const std::string& what)
{
    if (mSession.mode == ClientRunningMode::Service)
    {
        log(spdlog::level::err, "Client Agent service not responding and then tries to restart it...");
        mPorts.session->restartAgentService();
    }
    if (!mSession.ignoreAgentProblems)
    {
        log(spdlog::level::err, "Throw AgentNoResponseException because client agent does not response.");
        throw AgentNoResponseException();
    }
    log(spdlog::level::info, Loggable::format("Error on apply %s command, And the close mechanism was ignored.", what));
    if (type != 0)
        sendAck(type);
}

void ConnectionMessageHandler::receiveAuthenticationMessage2(const Message& message)
{
    log(spdlog::level::debug, "Authentication message 2 received.");
    mAuth.parseMessage2(message);
}

void ConnectionMessageHandler::sendAuthenticationMessage3()
{
    try
    {
        mAuth.createMessage3();
    }
    catch (const Poco::NotFoundException& e)
    {
        throw Poco::Exception("Token is corrupted.", e.code());
    }
    mSend();
    log(spdlog::level::debug, "Authentication message 3 sent.");
}

void ConnectionMessageHandler::receiveAuthenticationMessage4(const Message& message)
{
    mAuth.parseMessage4(message);
    const Version version = mAuth.getServerVersion();
    mSession.userId = mAuth.getUserID();
    UserInterfaceMessage::updateUserID(mSession.zone, mSession.userId);
    log(spdlog::level::debug, "Authentication message 4 received.");
    log(spdlog::level::info,
        Loggable::format("Connected to %s server version %s.%s.%s.%s. [IP: %s]", "Quilox", unsigned{version.major},
                         unsigned{version.minor}, unsigned{version.release}, unsigned{version.revision},
                         mSession.serverIp));
}

void ConnectionMessageHandler::sendAuthenticatedMessage()
{
    Message authenticated(FrameType::Authenticated);
    sendMessage(authenticated);
    log(spdlog::level::debug, "Authenticated message sent.");
}

void ConnectionMessageHandler::receiveClientOptionsMessage(const Message& message)
{
    log(spdlog::level::debug, "Client options message received.");
    try
    {
        mPorts.options->parseClientOptions(message);
        mPorts.options->applyClientOptions();
        sendAck(typeOf(FrameType::ClientOptions));
    }
    catch (const AgentNoResponseException&)
    {
        checkAgentServiceStatus(typeOf(FrameType::ClientOptions), "update client");
    }
    if (mPorts.options->forceChangePin())
        throw ForceChangePinException();
}

void ConnectionMessageHandler::receiveHealthCheckMessage(const Message& message)
{
    try
    {
        std::uint32_t count = 0;
        mPorts.healthCheck->parseMessage(message, count);
        log(spdlog::level::info, Loggable::format("Health check message received [%s].", count));
        mPorts.healthCheck->apply();
    }
    catch (const AgentNoResponseException&)
    {
        sendHealthCheckResponseMessage();
        checkAgentServiceStatus(0, "health check");
        return;
    }
    sendHealthCheckResponseMessage();
}

void ConnectionMessageHandler::sendHealthCheckResponseMessage()
{
    Message response(FrameType::HealthCheck);
    messages::HealthCheckResponseMessage payload;
    payload.ParseFromString(mPorts.healthCheck->responsePayload());
    response.setPayload(payload);
    sendMessage(response);
    log(spdlog::level::debug, "Health check response message sent.");
    printHealthCheckLogs();
}

void ConnectionMessageHandler::printHealthCheckLogs()
{
    const auto alarms = mPorts.healthCheck->getHealthCheckResponse();
    for (const auto& alarm : alarms)
        log(alarm.level, alarm.line);
    UserInterfaceMessage::healthCheckAlarm(alarms);
}

void ConnectionMessageHandler::receiveServerAccessPolicyMessage(const Message& message)
{
    try
    {
        const auto proto = parsePayload<messages::ServerAccessPolicyMessage>(message);
        std::set<std::uint32_t> ports;
        for (const auto& gateway : proto.gateways_info())
            for (const auto& address : gateway.access_addresses())
                ports.insert(address.port());
        ports.erase(mSession.tunnelPort);
        if (!ports.empty())
            mPorts.manager->addGatewaysPredefinedPolicies(ports);
        std::uint32_t count = 0;
        mPorts.policies->parseServerAccessPolicyMessage(message, count, mSession.serverIp, mSession.tunnelPort,
                                                        mSession.userId, mSession.zone);
        log(spdlog::level::info, Loggable::format("Server access policies message received [%s].", count));
    }
    catch (const std::exception& e)
    {
        log(spdlog::level::err, std::string("Failed to receive server access policy message: ") + e.what());
    }
}

void ConnectionMessageHandler::receiveServerAccessPolicyKeyMessage(const Message& message)
{
    log(spdlog::level::debug, "Server access policies key message received.");
    mPorts.policies->applyServerAccessPolicyKeys(message, mSession.localIp, mSession.serverIp, mSession.userId);
    sendAck(typeOf(FrameType::ServerAccessPolicyKey));
}

bool ConnectionMessageHandler::isXantMustBeRestart() const
{
    return mPorts.session->getOnlinesUsersCount() == 0;
}

void ConnectionMessageHandler::receiveAdvancedPoliciesMessage(const Message& message)
{
    std::uint32_t count = 0;
    mPorts.policies->appendAdvancedPolicies(message, isXantMustBeRestart(), count);
    log(spdlog::level::info, Loggable::format("Advanced policies message received [%s].", count));
    sendAck(typeOf(FrameType::AdvancedPolicies));
}

void ConnectionMessageHandler::receiveModernPoliciesMessage(const Message& message)
{
    std::uint32_t count = 0;
    mPorts.policies->appendModernPolicies(message, isXantMustBeRestart(), count);
    log(spdlog::level::info, Loggable::format("Modern policies message received [%s].", count));
    sendAck(typeOf(FrameType::ModernPolicies));
}

void ConnectionMessageHandler::receiveServerNeighborMessage(const Message& message)
{
    log(spdlog::level::debug, "Server neighbor message received.");
    mPorts.options->parseServerNeighbors(message);
    mPorts.options->applyServerNeighbors();
    sendAck(typeOf(FrameType::ServerNeighbor));
}

void ConnectionMessageHandler::receiveDnsMessage(const Message& message)
{
    try
    {
        std::uint32_t count = 0;
        mPorts.dnsScripts->parseDnsMessage(message, count);
        log(spdlog::level::info, Loggable::format("DNS message received [%s].", count));
        mPorts.dnsScripts->applyDns(mSession.localIpNumber);
    }
    catch (const AgentNoResponseException&)
    {
        checkAgentServiceStatus(typeOf(FrameType::Dns), "DNS");
        return;
    }
    sendAck(typeOf(FrameType::Dns));
}

void ConnectionMessageHandler::receiveScriptMessage(const Message& message)
{
    std::uint32_t count = 0;
    mPorts.dnsScripts->parseScriptMessage(message, count);
    log(spdlog::level::info, Loggable::format("Script message received [%s].", count));
    mPorts.dnsScripts->applyScripts();
    sendAck(typeOf(FrameType::Script));
}

void ConnectionMessageHandler::receiveSystemReadyMessage(const Message& message)
{
    // One preparation at a time; this object joins it before it goes.
    joinPrepareThread();
    auto policies = mPorts.policies;
    mPrepareThread = std::thread([policies] {
        try
        {
            policies->prepareServices();
        }
        catch (const std::exception& e)
        {
            writeLogLine(spdlog::level::err, std::string("Preparing the services failed: ") + e.what());
        }
        catch (...)
        {
            writeLogLine(spdlog::level::err, "Preparing the services failed.");
        }
    });
    mSystemReady = parsePayload<messages::SystemReadyMessage>(message);
    log(spdlog::level::debug, "System ready message received.");
    sendAck(typeOf(FrameType::SystemReady));
}

void ConnectionMessageHandler::receiveFinalMessage()
{
    const bool enabled = mPorts.options->isKeepAliveEnabled();
    if (!enabled)
        log(spdlog::level::warn, "Keep-alive is disabled.");
    insertUserToKeepAliveMap(enabled);
    log(spdlog::level::debug, "Final message received.");
    joinPrepareThread();
    doFinalOperation();
}

void ConnectionMessageHandler::insertUserToKeepAliveMap(bool enabled)
{
    mPorts.session->insertUser({mSession.userId, mSession.zone, keepAliveHmac(), mSession.serverIp, enabled});
}

void ConnectionMessageHandler::receiveErrorMessage(const Message& message)
{
    const auto proto = parsePayload<messages::ErrorMessage>(message);
    throw Poco::Exception(shown(proto.message()), static_cast<int>(proto.code()));
}

void ConnectionMessageHandler::receiveMfaRegisterByQrcodeMessage()
{
    throw ScanQrCodeException();
}

void ConnectionMessageHandler::receiveMfaMessage(const Message& message)
{
    const auto proto = parsePayload<messages::MfaTypeRequest>(message);
    switch (proto.type())
    {
    case messages::PUSH:
        log(spdlog::level::warn, "Please accept received push notification on your phone");
        UserInterfaceMessage::showPushNotificationDialog(mSession.zone);
        mSecondFactorOpen = true;
        break;
    case messages::TOTP:
    {
        Message answer = mPorts.mfa->getOtpMessage(mSession.zone, MfaTypeText::of(messages::TOTP), "", 0);
        sendMessage(answer);
        mSecondFactorOpen = true;
        break;
    }
    case messages::SMS_OTP:
    {
        Message answer = mPorts.mfa->getOtpMessage(mSession.zone, MfaTypeText::of(messages::SMS_OTP),
                                                   shown(proto.phone_number()), proto.seconds_for_new_otp());
        sendMessage(answer);
        mSecondFactorOpen = true;
        break;
    }
    default:
        break;
    }
}

void ConnectionMessageHandler::receiveMfaAvailableMethods(const Message& message)
{
    Message answer = mPorts.mfa->getSelectedMethodMessage(message, mSession.zone);
    sendMessage(answer);
    mSecondFactorOpen = true;
}

void ConnectionMessageHandler::receiveUnknownMessage(std::uint8_t type)
{
    log(spdlog::level::debug, "Unknown message received.");
    sendAck(type);
}

std::string ConnectionMessageHandler::stayConnectedText(const std::string& timeLimit)
{
    const auto parts = StringUtils::split(timeLimit, ':', true);
    if (parts.size() < 2)
        return std::string();
    const bool hours = isNonZeroNumber(parts[0]);
    const bool minutes = isNonZeroNumber(parts[1]);
    std::string text;
    if (hours)
        text += std::to_string(std::stoul(parts[0])) + " hour(s)";
    if (hours && minutes)
        text += " and ";
    if (minutes)
        text += std::to_string(std::stoul(parts[1])) + " minutes";
    return text;
}

std::string ConnectionMessageHandler::systemReadyText(std::uint32_t userId, const messages::SystemReadyMessage& m)
{
    if (userId <= 100)
        return "System is ready.";
    return Loggable::format("System is ready.(%s:%s\t%s:%s\t%s)", shown(m.user_name()), shown(m.personal_name()),
                            shown(m.last_login_ip()), shown(m.last_login_time()), shown(m.offline_message()));
}

void ConnectionMessageHandler::doFinalOperation()
{
    const auto& m = mSystemReady;
    UserInterfaceMessage::services(mPorts.policies->getJsonServices());
    UserInterfaceMessage::systemReady(shown(m.user_name()), shown(m.personal_name()), shown(m.last_login_ip()),
                                      shown(m.last_login_time()), shown(m.offline_message()), shown(m.token_serial()),
                                      shown(m.host_name()), shown(m.time_limit()));
    if (!m.time_limit().empty() && StringUtils::split(m.time_limit(), ':', true).size() >= 2)
        log(spdlog::level::info,
            Loggable::format("You can stay connected for %s.", stayConnectedText(shown(m.time_limit()))));
    log(spdlog::level::info, systemReadyText(mSession.userId, m));
    if (!m.user_name().empty())
        checkChangeUserName(shown(m.user_name()));
    if (!m.offline_message().empty())
        UserInterfaceMessage::alarm("message", shown(m.offline_message()));
    const Version server = mAuth.getServerVersion();
    messages::Version version;
    version.set_major(server.major);
    version.set_minor(server.minor);
    version.set_release(server.release);
    version.set_revision(server.revision);
    if (mPorts.options->isNotifyUpdatesEnabled() && ClientVersion::isNewer(version))
        UserInterfaceMessage::alarm(
            "update", Loggable::format("A new update is now available. Please update your client to %s version.",
                                       server.toString()));
    if (!m.expiration_datetime().empty())
        UserInterfaceMessage::alarm("expiration", shown(m.expiration_datetime()));
    sendContinuousHealthCheck(mSession.zone);
}

void ConnectionMessageHandler::sendContinuousHealthCheck(std::uint8_t zone)
{
    if (mPorts.healthCheck->continuousCheck())
        mPorts.session->startContinuousHealthCheck(zone);
}

void ConnectionMessageHandler::checkChangeUserName(const std::string& userName)
{
    const std::string cut = getMeaningfulSubstring(userName, 16);
    std::lock_guard<std::recursive_mutex> lock(mPorts.token->getMutex());
    if (cut != getMeaningfulSubstring(mPorts.token->name(), 16))
        mPorts.token->setName(cut);
}

std::size_t ConnectionMessageHandler::getCharLen(unsigned char byte)
{
    if (byte >= 0xF0 && byte <= 0xF7)
        return 4;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xC0 && byte <= 0xDF)
        return 2;
    return 1;
}

std::string ConnectionMessageHandler::getMeaningfulSubstring(const std::string& text, std::size_t n)
{
    std::size_t position = 0;
    std::size_t step = 0;
    while (position < n && position < text.size())
    {
        step = getCharLen(static_cast<unsigned char>(text[position]));
        position += step;
    }
    // A character that does not fit in n bytes is left out whole.
    if (position > n)
        position -= step;
    return text.substr(0, position);
}
} // namespace quilox
