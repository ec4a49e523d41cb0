#include "notices/UserInterfaceMessage.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Config/UserInterfaceLog.h"

namespace quilox
{
namespace
{
std::mutex hostMutex;
std::shared_ptr<IUserInterfaceHost> installedHost;

std::shared_ptr<IUserInterfaceHost> currentHost()
{
    std::lock_guard<std::mutex> lock(hostMutex);
    return installedHost;
}

template <typename T>
void post(T* payload, unsigned id)
{
    UserInterfaceMessage::postMessageToUi(payload, id);
}

void logReceiver(spdlog::level::level_enum level, const std::string& text, std::uint8_t zone)
{
    UserInterfaceMessage::log(level, text, zone);
}
} // namespace

UserInterfaceMessage::UserInterfaceMessage(std::shared_ptr<IUserInterfaceHost> host)
{
    std::lock_guard<std::mutex> lock(hostMutex);
    installedHost = std::move(host);
}

void UserInterfaceMessage::postMessageToUi(void* payload, unsigned id)
{
    const auto host = currentHost();
    if (host)
        host->sendMessage(payload, id);
    else
        freePayload(payload, id);
}

void UserInterfaceMessage::freePayload(void* payload, unsigned id)
{
    switch (id)
    {
    case MessageID::Log:
        delete static_cast<WindowMessageLog*>(payload);
        break;
    case MessageID::AttachedToken:
    case MessageID::DetachedToken:
        delete static_cast<TokenRefreshMessage*>(payload);
        break;
    case MessageID::ApplyTokenLocked:
    case MessageID::InitializedService:
        delete static_cast<bool*>(payload);
        break;
    case MessageID::Connected:
        delete static_cast<ConnectionMessage*>(payload);
        break;
    case MessageID::Connecting:
    case MessageID::Disconnected:
    case MessageID::ChangeUiStateToDisconnected:
    case MessageID::ChangeUiStateToReconnected:
        delete static_cast<std::uint8_t*>(payload);
        break;
    case MessageID::HandleException:
        delete static_cast<Poco::Exception*>(payload);
        break;
    case MessageID::Alarm:
        delete static_cast<AlarmPayload*>(payload);
        break;
    case MessageID::SystemReady:
    case MessageID::SendQrCode:
    case MessageID::Services:
        delete static_cast<std::string*>(payload);
        break;
    case MessageID::UpdateUserID:
        delete static_cast<UserIdMessage*>(payload);
        break;
    case MessageID::ReadOtp:
        delete static_cast<ReadOtpMessage*>(payload);
        break;
    case MessageID::SelectMfaMethodOrCode:
        delete static_cast<MfaMethodsMessage*>(payload);
        break;
    case MessageID::ShowPushNotificationDialog:
        delete static_cast<std::uint32_t*>(payload);
        break;
    case MessageID::HealthCheckAlarm:
        delete static_cast<std::vector<AlarmMessage>*>(payload);
        break;
    default:
        break; // the ids without payload
    }
}

void UserInterfaceMessage::log(spdlog::level::level_enum level, const std::string& text, std::uint8_t unit)
{
    post(new WindowMessageLog{static_cast<int>(level), text, unit}, MessageID::Log);
}

void UserInterfaceMessage::installAsLogReceiver()
{
    setUserInterfaceLog(&logReceiver);
}

void UserInterfaceMessage::attachedToken(const std::string& a, const std::string& b)
{
    post(new TokenRefreshMessage{a, b}, MessageID::AttachedToken);
}

void UserInterfaceMessage::detachedToken(const std::string& a, const std::string& b)
{
    post(new TokenRefreshMessage{a, b}, MessageID::DetachedToken);
}

void UserInterfaceMessage::refreshTokensList()
{
    postMessageToUi(nullptr, MessageID::RefreshTokensList);
}

void UserInterfaceMessage::applyTokenLocked(bool locked)
{
    post(new bool(locked), MessageID::ApplyTokenLocked);
}

void UserInterfaceMessage::connected(std::uint8_t zone, std::uint32_t userId, const std::string& serverIp,
                                     const std::string& serverName)
{
    post(new ConnectionMessage{zone, userId, serverIp, serverName}, MessageID::Connected);
}

void UserInterfaceMessage::connecting(std::uint8_t zone)
{
    post(new std::uint8_t(zone), MessageID::Connecting);
}

void UserInterfaceMessage::disconnected(std::uint8_t zone)
{
    post(new std::uint8_t(zone), MessageID::Disconnected);
}

void UserInterfaceMessage::changeUiStateToDisconnected(std::uint8_t zone)
{
    post(new std::uint8_t(zone), MessageID::ChangeUiStateToDisconnected);
}

void UserInterfaceMessage::changeUiStateToReconnected(std::uint8_t zone)
{
    post(new std::uint8_t(zone), MessageID::ChangeUiStateToReconnected);
}

void UserInterfaceMessage::handleException(const Poco::Exception& exception)
{
    post(new Poco::Exception(exception.name(), exception.code()), MessageID::HandleException);
}

void UserInterfaceMessage::initializedService(bool initialized)
{
    post(new bool(initialized), MessageID::InitializedService);
}

void UserInterfaceMessage::alarm(const std::string& kind, const std::string& text)
{
    post(new AlarmPayload{kind, text}, MessageID::Alarm);
}

void UserInterfaceMessage::systemReady(const std::string& userName, const std::string& personalName,
                                       const std::string& lastLoginIp, const std::string& lastLoginTime,
                                       const std::string& offlineMessage, const std::string& tokenSerial,
                                       const std::string& hostName, const std::string& timeLimit)
{
    nlohmann::ordered_json json;
    json["userName"] = userName;
    json["personalName"] = personalName;
    json["lastLoginIP"] = lastLoginIp;
    json["lastLoginTime"] = lastLoginTime;
    json["offlineMessage"] = offlineMessage;
    json["tokenSerial"] = tokenSerial;
    json["hostName"] = hostName;
    json["timeLimit"] = timeLimit;
    // Texts that are not UTF-8 are replaced character by character instead of failing the login.
    post(new std::string(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)), MessageID::SystemReady);
}

void UserInterfaceMessage::showChangePinDialog()
{
    postMessageToUi(nullptr, MessageID::ShowChangePinDialog);
}

void UserInterfaceMessage::updateUserID(std::uint8_t zone, std::uint32_t userId)
{
    post(new UserIdMessage{zone, userId}, MessageID::UpdateUserID);
}

void UserInterfaceMessage::sendQrCode(const std::string& text)
{
    post(new std::string(text), MessageID::SendQrCode);
}

void UserInterfaceMessage::readOtp(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                                   std::uint32_t seconds)
{
    post(new ReadOtpMessage{seconds, method, phoneNumber, zone}, MessageID::ReadOtp);
}

void UserInterfaceMessage::selectMfaMethodOrCode(const std::vector<std::string>& methods, std::uint8_t zone)
{
    post(new MfaMethodsMessage{methods, zone}, MessageID::SelectMfaMethodOrCode);
}

void UserInterfaceMessage::showPushNotificationDialog(std::uint32_t zone)
{
    post(new std::uint32_t(zone), MessageID::ShowPushNotificationDialog);
}

void UserInterfaceMessage::services(const std::string& json)
{
    post(new std::string(json), MessageID::Services);
}

void UserInterfaceMessage::healthCheckAlarm(const std::vector<AlarmMessage>& alarms)
{
    post(new std::vector<AlarmMessage>(alarms), MessageID::HealthCheckAlarm);
}

void UserInterfaceMessage::printLog(spdlog::level::level_enum level, std::uint8_t unit, const std::string& text,
                                    std::ostream& out)
{
    switch (level)
    {
    case spdlog::level::err:
        out << "\x1b[91m";
        break;
    case spdlog::level::critical:
        out << "\x1b[31m";
        break;
    case spdlog::level::trace:
    case spdlog::level::debug:
        out << "\x1b[90m";
        break;
    case spdlog::level::warn:
        out << "\x1b[93m";
        break;
    default:
        break;
    }
    const auto start = text.find_first_not_of(" \t");
    const std::string shown = start == std::string::npos ? std::string() : text.substr(start);
    if (unit == 254)
        out << "- " << shown << "\n";
    else
        out << "- [" << static_cast<unsigned>(static_cast<std::uint8_t>(unit + 1)) << "] " << shown << "\n";
    out << "\x1b[0m";
}
} // namespace quilox
