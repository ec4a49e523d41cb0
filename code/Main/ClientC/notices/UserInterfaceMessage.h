#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <spdlog/common.h>

#include "notices/IUserInterfaceHost.h"

namespace quilox
{
// The notice identifiers; plain unsigned values, as a host receives them.
struct MessageID
{
    enum : unsigned
    {
        Log = 1024,
        AttachedToken = 1025,
        DetachedToken = 1026,
        RefreshTokensList = 1027,
        ApplyTokenLocked = 1028,
        Connected = 1029,
        Connecting = 1030,
        Disconnected = 1031,
        ChangeUiStateToDisconnected = 1032,
        ChangeUiStateToReconnected = 1033,
        HandleException = 1034,
        InitializedService = 1035,
        Alarm = 1036,
        SystemReady = 1038,
        ShowChangePinDialog = 1039,
        UpdateUserID = 1040,
        SendQrCode = 1041,
        ReadOtp = 1042,
        SelectMfaMethodOrCode = 1043,
        ShowPushNotificationDialog = 1044,
        Services = 1045,
        HealthCheckAlarm = 1046,
    };
};

struct WindowMessageLog
{
    int level;
    std::string text;
    std::uint8_t unit;
};

struct TokenRefreshMessage
{
    std::string first;
    std::string second;
};

struct ConnectionMessage
{
    std::uint8_t zone;
    std::uint32_t userId;
    std::string serverIp;
    std::string serverName;
};

struct AlarmPayload
{
    std::string kind;
    std::string text;
};

struct UserIdMessage
{
    std::uint8_t zone;
    std::uint32_t userId;
};

struct ReadOtpMessage
{
    std::uint32_t seconds;
    std::string method;
    std::string phoneNumber;
    std::uint8_t zone;
};

struct MfaMethodsMessage
{
    std::vector<std::string> methods;
    std::uint8_t zone;
};

// The facade every part of the client posts its notices through. Each operation makes a payload
// and hands it to the installed host; without a host the payload is freed and nothing shows.
class UserInterfaceMessage
{
public:
    struct AlarmMessage
    {
        AlarmMessage(spdlog::level::level_enum level, std::string first, std::string line, std::string third)
            : level(level), first(std::move(first)), line(std::move(line)), third(std::move(third))
        {
        }
        spdlog::level::level_enum level;
        std::string first;
        std::string line;
        std::string third;
    };

    // Installs the host in the process-wide slot; an empty pointer removes it.
    explicit UserInterfaceMessage(std::shared_ptr<IUserInterfaceHost> host);

    static void postMessageToUi(void* payload, unsigned id);
    // Releases a payload of the given id, as a host must once it is done with it.
    static void freePayload(void* payload, unsigned id);

    static void log(spdlog::level::level_enum level, const std::string& text, std::uint8_t unit);
    // Makes log the foundation's receiver of user-interface log lines.
    static void installAsLogReceiver();
    static void attachedToken(const std::string& a, const std::string& b);
    static void detachedToken(const std::string& a, const std::string& b);
    static void refreshTokensList();
    static void applyTokenLocked(bool locked);
    static void connected(std::uint8_t zone, std::uint32_t userId, const std::string& serverIp,
                          const std::string& serverName);
    static void connecting(std::uint8_t zone);
    static void disconnected(std::uint8_t zone);
    static void changeUiStateToDisconnected(std::uint8_t zone);
    static void changeUiStateToReconnected(std::uint8_t zone);
    static void handleException(const Poco::Exception& exception);
    static void initializedService(bool initialized);
    static void alarm(const std::string& kind, const std::string& text);
    static void systemReady(const std::string& userName, const std::string& personalName,
                            const std::string& lastLoginIp, const std::string& lastLoginTime,
                            const std::string& offlineMessage, const std::string& tokenSerial,
                            const std::string& hostName, const std::string& timeLimit);
    static void showChangePinDialog();
    static void updateUserID(std::uint8_t zone, std::uint32_t userId);
    static void sendQrCode(const std::string& text);
    static void readOtp(std::uint8_t zone, const std::string& method, const std::string& phoneNumber,
                        std::uint32_t seconds);
    static void selectMfaMethodOrCode(const std::vector<std::string>& methods, std::uint8_t zone);
    static void showPushNotificationDialog(std::uint32_t zone);
    static void services(const std::string& json);
    static void healthCheckAlarm(const std::vector<AlarmMessage>& alarms);

    // The console print of one line: colour, the unit as "[n]" (n = unit + 1), the text without
    // leading blanks.
    static void printLog(spdlog::level::level_enum level, std::uint8_t unit, const std::string& text,
                         std::ostream& out);
};
} // namespace quilox
