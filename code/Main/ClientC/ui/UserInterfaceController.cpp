#include "ui/UserInterfaceController.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <Poco/Exception.h>
#include <nlohmann/json.hpp>

#include "Config/ConfigFile.h"
#include "Config/ErrorMessageTranslator.h"
#include "Config/FileHelper.h"
#include "Protocol/ClientVersion.h"
#include "TokenExceptions.h"
#include "tokens/TokenZones.h"
#include "ui/UiJsonFields.h"
#include "Utilities/Exceptions.h"
#include "Utilities/TextConversions.h"
#include "tokens/ZonesFileHandler.h"

namespace quilox
{
namespace
{
using Json = nlohmann::json;
// Answers keep their keys in the order the interface documents them.
using Out = nlohmann::ordered_json;
using Lock = std::lock_guard<std::recursive_mutex>;

const char* const kTagline = "Secure access to your organisation's network";
const char* const kCopyrightYears = "2012-2026";
const char* const kWebsite = "https://www.sorvanetics.example";
const char* const kEmail = "support@sorvanetics.example";
constexpr std::size_t kTokenNameBytes = 16;
constexpr std::size_t kZoneKeyDigits = 64;

std::wstring wide(const std::string& text) { return Utilities::from_utf8(text); }
std::string utf8(const std::wstring& text) { return Utilities::to_utf8(text); }

// JSON text for the interface; invalid UTF-8 from a record shows as the replacement character.
std::wstring dump(const Out& json) { return wide(json.dump(-1, ' ', false, Out::error_handler_t::replace)); }

std::string versionText()
{
    return std::to_string(ClientVersion::MAJOR) + "." + std::to_string(ClientVersion::MINOR) + "." +
           std::to_string(ClientVersion::RELEASE) + "." + std::to_string(ClientVersion::REVISION);
}

std::string addressOf(const Server& server)
{
    if (server.addressKind() != Server::IPv4)
        return server.addressText();
    const auto b = server.ipv4Bytes();
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::vector<Server> sortedByZone(std::vector<Server> servers)
{
    std::stable_sort(servers.begin(), servers.end(),
                     [](const Server& a, const Server& b) { return a.zoneNumber() < b.zoneNumber(); });
    return servers;
}

QuiloxToken& tokenAt(UiTokenPort& tokens, std::uint8_t index)
{
    return *tokens.getToken(index);
}

bool pathExists(const std::wstring& path)
{
    try
    {
        return !path.empty() && FileHelper::exists(utf8(path));
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

UserInterfaceController::UserInterfaceController(UiApplicationPort& application, UiTokenPort& tokens,
                                                 ConfigFile& settings, std::shared_ptr<IUserInterfaceHost> host,
                                                 std::shared_ptr<MfaAnswers> answers)
    : mApplication(application), mTokens(tokens), mSettings(std::make_unique<Settings>(settings)),
      mHost(std::move(host)), mAnswers(std::move(answers))
{
}

std::wstring UserInterfaceController::result(int level, const std::string& message)
{
    return dump(Out{{"type", Loggable::getLoggerLevelString(level)}, {"message", message}});
}

std::wstring UserInterfaceController::errorResult(const std::string& message) { return result(spdlog::level::err, message); }

std::wstring UserInterfaceController::infoResult(const std::string& message) { return result(spdlog::level::info, message); }

template <typename Operation>
std::wstring UserInterfaceController::guarded(Operation operation)
{
    try
    {
        return operation();
    }
    catch (const Poco::Exception& e)
    {
        return errorResult(utf8(getErrorMessage(e)));
    }
    catch (const Json::exception& e)
    {
        return errorResult(std::string("The request is not valid: ") + e.what());
    }
    catch (const std::exception& e)
    {
        return errorResult(e.what());
    }
}

template <typename Operation>
std::wstring UserInterfaceController::administrative(Operation operation)
{
    return guarded([&] {
        Lock lock(mTokens.getMutex());
        try
        {
            return operation();
        }
        catch (const BackupVirtualTokenException& e)
        {
            return result(spdlog::level::warn, utf8(getErrorMessage(e)));
        }
    });
}

void UserInterfaceController::setCurrentDirectoryToApplicationDirectory()
{
    FileHelper::setCurrentDirectoryToApplicationDirectory();
}

void UserInterfaceController::btnSimpleModeClicked() { mHost->createSimpleModeWindow(); }

void UserInterfaceController::advancedModeClicked(std::uint8_t tokenIndex, std::vector<WindowMessageLog> logs,
                                                  bool showChangePinDialog)
{
    mSelectedToken = tokenIndex;
    mLogs = std::move(logs);
    mShowChangePinDialog = showChangePinDialog;
    mHost->createAdvancedModeWindow();
}

std::string UserInterfaceController::getInputLanguage() const { return mHost->getInputLanguage(); }
bool UserInterfaceController::isCapsLockOn() const { return mHost->isCapsLockOn(); }
void UserInterfaceController::closeDialog(const std::wstring& name) { mHost->closeDialog(name); }
void UserInterfaceController::closeApplication() { mHost->closeApplication(); }

std::wstring UserInterfaceController::getSupportedLanguages() const { return L"English,Persian,Arabic"; }

std::wstring UserInterfaceController::getCurrentLanguage() const
{
    std::wstring language;
    mSettings->readLanguageOptions(language);
    return language.empty() ? L"en" : language;
}

void UserInterfaceController::logoutAllUsers() { mApplication.disconnectFromAllServers(); }

std::wstring UserInterfaceController::initializeApplication()
{
    return guarded([&] {
        mApplication.onStartup();
        return std::wstring();
    });
}

void UserInterfaceController::disconnect(std::uint8_t zone, const std::string& reason)
{
    mAnswers->cancel();
    mApplication.disconnectByZone(zone, reason, reason);
}

std::wstring UserInterfaceController::openTools(const std::wstring&)
{
    return errorResult("The tools are only supported in Windows OS.");
}

bool UserInterfaceController::readTokenAutologin()
{
    try
    {
        Lock lock(mTokens.getMutex());
        return mTokens.getCurrentToken()->isAutoLogin();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::wstring UserInterfaceController::openToken(std::uint8_t index)
{
    return guarded([&] {
        Lock lock(mTokens.getMutex());
        mTokens.openToken(static_cast<long>(index));
        mSelectedToken = index;
        return std::wstring();
    });
}

std::wstring UserInterfaceController::changeIconTray(int state)
{
    switch (state)
    {
    case 1:
        mHost->changeSystemTrayIcon(204);
        break;
    case 2:
        mHost->changeSystemTrayIcon(203);
        mHost->setLogoutMenuItemEnable(true);
        break;
    case 0:
        mHost->changeSystemTrayIcon(201);
        mHost->setLogoutMenuItemEnable(false);
        break;
    default:
        mHost->changeSystemTrayIcon(201);
        break;
    }
    return std::wstring();
}

std::string UserInterfaceController::getOtp(std::chrono::milliseconds wait)
{
    mAnswers->openOtp();
    return mAnswers->waitOtp(wait);
}

void UserInterfaceController::setOtp(const std::string& code) { mAnswers->giveOtp(code); }

MfaMethodOrOtp UserInterfaceController::getSelectedMfaOrOtp(std::chrono::milliseconds wait)
{
    mAnswers->openChoice();
    return mAnswers->waitChoice(wait);
}

void UserInterfaceController::setSelectedMfa(bool isCode, const std::string& text)
{
    MfaMethodOrOtp answer;
    answer.kind = isCode ? MfaMethodOrOtp::kCode : MfaMethodOrOtp::kMethod;
    answer.text = text;
    mAnswers->giveChoice(answer);
}

std::wstring UserInterfaceController::loadSimpleModeConnectionStatus() const
{
    Out logs = Out::array();
    for (const auto& log : mLogs)
        logs.push_back({{"logType", Loggable::getLoggerLevelString(log.level)}, {"message", log.text}, {"zoneNumber", log.unit}});
    return dump(Out{{"token", mSelectedToken}, {"logs", logs}, {"showChangePinDialog", mShowChangePinDialog}});
}

std::wstring UserInterfaceController::readBrandInfo() const
{
    return dump(Out{{"name", "Quilox"}, {"clientVersion", "6.10.1.42544"}, {"is_master_brand", true}, {"advertise", kTagline}});
}

std::wstring UserInterfaceController::getAboutInformation() const
{
    const std::string version = versionText();
    return dump(Out{{"companyName", "Sorvanetics"},
                     {"productName", "Quilox"},
                     {"edition", "Enterprise"},
                     {"clientVersion", version},
                     {"clientCompleteVersion", version + " (" + std::to_string(ClientVersion::REVISION) + ")"},
                     {"copyRightYear", kCopyrightYears},
                     {"website", kWebsite},
                     {"email", kEmail},
                     {"help", kWebsite},
                     {"diagnose", kWebsite},
                     {"feedback", kWebsite}});
}

std::wstring UserInterfaceController::readPinPolicy(std::uint8_t index)
{
    return guarded([&] {
        Lock lock(mTokens.getMutex());
        QuiloxToken& token = tokenAt(mTokens, index);
        const std::uint8_t length = token.getMinPinLength();
        const bool usable = length <= 16;
        return dump(Out{{"length", usable ? length : 0}, {"complexity", usable && token.getForcePinComplexity()}});
    });
}

std::wstring UserInterfaceController::loadOption() const
{
    std::uint16_t mss = 0;
    const bool mssState = mSettings->readTcpMss(mss);
    std::wstring level, logPath, pre, connect, disconnect, pkcs11, mode, close;
    bool traffic = false, infinite = false, startup = false;
    mSettings->readLogOptions(level, traffic, logPath);
    mSettings->readScriptOptions(pre, connect, disconnect);
    mSettings->readPkcs11Options(pkcs11);
    mSettings->readMoreOptions(mode, infinite, startup, close);
    return dump(Out{{"mssState", mssState},
                     {"mssValue", mss},
                     {"logMode", utf8(level)},
                     {"xantLog", traffic},
                     {"logAddress", utf8(logPath)},
                     {"preconnectScript", utf8(pre)},
                     {"connectScript", utf8(connect)},
                     {"disconnectScript", utf8(disconnect)},
                     {"pkcs11", utf8(pkcs11)},
                     {"runMode", utf8(mode)},
                     {"infiniteTry", infinite},
                     {"startup", startup},
                     {"closeButtonFunctionality", utf8(close)}});
}

std::wstring UserInterfaceController::getServicePort()
{
    return guarded([&] {
        Lock lock(mTokens.getMutex());
        QuiloxToken& token = *mTokens.getCurrentToken();
        if (!TokenZones::usesZonesFile(token))
            throw Poco::InvalidArgumentException("The current token is not a certificate token.");
        return std::to_wstring(getTokenDefaultPort(token));
    });
}

std::string UserInterfaceController::getServersListJson(const std::vector<Server>& servers, std::uint8_t zone)
{
    Out list = Out::array();
    for (const auto& server : servers)
        if (server.zoneNumber() == zone)
            list.push_back({{"id", server.serverId()},
                            {"name", server.name()},
                            {"address", addressOf(server)},
                            {"active", server.isEnabled()},
                            {"port", server.tunnelPort()},
                            {"weight", server.weight()}});
    return list.dump(-1, ' ', false, Out::error_handler_t::replace);
}

std::wstring UserInterfaceController::zoneDataToTString(const std::vector<Zone>& zones,
                                                        const std::vector<Server>& servers, std::uint8_t defaultZone)
{
    Out list = Out::array();
    for (const auto& zone : zones)
        list.push_back({{"number", zone.zoneNumber()},
                        {"name", zone.name()},
                        {"serverSelectionMode", zone.isSequential() ? 1 : 0},
                        {"userID", zone.userId()},
                        {"isDefault", zone.zoneNumber() == defaultZone},
                        {"servers", Out::parse(getServersListJson(servers, zone.zoneNumber()))}});
    return dump(list);
}

std::wstring UserInterfaceController::readTokensList()
{
    return guarded([&] {
        Lock lock(mTokens.getMutex());
        const auto tokens = mTokens.getAttachedTokens();
        if (tokens.empty())
            return std::wstring();
        Out list = Out::array();
        for (QuiloxToken* token : tokens)
        {
            token->open();
            std::string name = utf8(token->name());
            std::string path = utf8(token->path());
            std::replace(path.begin(), path.end(), '/', '\\');
            list.push_back({{"type", ClientTokenManager::getTokenTypeString(token->type())},
                            {"name", name.empty() ? "No Name" : name},
                            {"serial_number", token->serialNumber().toHexString()},
                            {"path", path},
                            {"port", getTokenDefaultPort(*token)},
                            {"is_autologin", token->isAutoLogin()},
                            {"is_lock", token->isTokenLocked()}});
        }
        return dump(list);
    });
}

std::wstring UserInterfaceController::readZonesList(std::uint8_t index)
{
    try
    {
        Lock lock(mTokens.getMutex());
        const auto tokens = mTokens.getAttachedTokens();
        if (index >= tokens.size())
            return std::wstring();
        const TokenZones stored(*tokens[index]);
        return zoneDataToTString(stored.zones(), sortedByZone(stored.servers()), stored.defaultZone());
    }
    catch (const Poco::Exception& e)
    {
        UserInterfaceMessage::log(spdlog::level::err, utf8(getErrorMessage(e)), 255);
        return std::wstring();
    }
    catch (const std::exception& e)
    {
        UserInterfaceMessage::log(spdlog::level::err, e.what(), 255);
        return std::wstring();
    }
}

std::wstring UserInterfaceController::readCurrentTokenZonesList()
{
    mTokens.getCurrentToken();
    return readZonesList(mSelectedToken);
}

std::wstring UserInterfaceController::readZonesFromFile(const std::wstring& path)
{
    return guarded([&] {
        if (!pathExists(path))
            return errorResult("File not found.");
        ZonesFileHandler file(utf8(path));
        if (!file.isValid())
            return errorResult("Selected zone file is invalid. Please import a valid file.");
        return result(spdlog::level::info,
                      utf8(zoneDataToTString(file.getZones(), sortedByZone(file.getServers()), file.getDefaultZone())));
    });
}

std::wstring UserInterfaceController::connect(const std::wstring& zoneJson, const std::wstring& pin)
{
    return guarded([&] {
        const Json object = UiJsonFields::parseObject(zoneJson, "The zone is not a JSON object.");
        const Zone zone = UiJsonFields::zone(object, "number");
        std::vector<Server> servers;
        for (const auto& entry : UiJsonFields::array(object, "servers"))
            servers.push_back(UiJsonFields::server(entry, nullptr, zone.zoneNumber(), false));
        try
        {
            mApplication.connectToServer(zone, servers, pin);
        }
        catch (const ForceChangePinException& e)
        {
            UserInterfaceMessage::showChangePinDialog();
            return errorResult(utf8(getErrorMessage(e)));
        }
        return std::wstring();
    });
}

std::wstring UserInterfaceController::saveZonesInfo(std::uint8_t index, const std::wstring& pin,
                                                    const std::wstring& zonesJson, const std::wstring& serversJson,
                                                    const std::wstring& exportPath)
{
    return administrative([&] {
        // The request is read whole before the token is looked at.
        const Json zoneList = UiJsonFields::parse(zonesJson, "The zones are not a JSON list.");
        const Json serverList = UiJsonFields::parse(serversJson, "The servers are not a JSON list.");
        if (!zoneList.is_array() || !serverList.is_array())
            throw Poco::InvalidArgumentException("The zones and the servers must be JSON lists.");
        std::vector<Zone> zones;
        std::vector<std::pair<std::uint8_t, std::string>> keys;
        std::uint8_t defaultZone = 0;
        for (const auto& entry : zoneList)
        {
            Zone zone = UiJsonFields::zone(entry, "number");
            if (entry.contains("authenticationKey"))
            {
                const std::string key = UiJsonFields::text(entry, "authenticationKey");
                if (key.size() == kZoneKeyDigits)
                    keys.emplace_back(zone.zoneNumber(), key);
            }
            if (UiJsonFields::optionalFlag(entry, "default"))
                defaultZone = zone.zoneNumber();
            zones.push_back(zone);
        }
        const auto readServers = [&serverList](bool keepText) {
            std::vector<Server> servers;
            for (const auto& entry : serverList)
                servers.push_back(UiJsonFields::server(entry, "zoneNumber", 0, keepText));
            return servers;
        };
        std::vector<Server> servers = readServers(false);

        QuiloxToken& token = tokenAt(mTokens, index);
        if (TokenZones::usesZonesFile(token))
        {
            const std::string path = exportPath.empty() ? TokenZones::zonesFilePath(token) : utf8(exportPath);
            if (path.empty())
                throw Poco::InvalidArgumentException("The token's zones file cannot be named.");
            ZonesFileHandler(path).updateValues(zones, readServers(true), defaultZone);
            return infoResult(exportPath.empty() ? "Zones have been updated successfully."
                                                 : "Zones have been exported successfully.");
        }
        mTokens.saveZoneInfo(index, pin, defaultZone, zones, servers, keys);
        return infoResult("Zones have been updated successfully.");
    });
}

std::wstring UserInterfaceController::changeTokenName(std::uint8_t index, const std::wstring& pin,
                                                      const std::wstring& name)
{
    const std::string text = utf8(name);
    if (text.size() > kTokenNameBytes || (text.empty() && !name.empty()))
        return errorResult("Token name is too long.");
    return administrative([&] {
        mTokens.changeTokenName(index, pin, name);
        return infoResult("Token name has been changed successfully.");
    });
}

std::wstring UserInterfaceController::changeTokenPin(std::uint8_t index, const std::wstring& oldPin,
                                                     const std::wstring& newPin)
{
    return administrative([&] {
        mTokens.changeTokenPin(index, oldPin, newPin);
        return infoResult("Token PIN has been changed successfully.");
    });
}

std::wstring UserInterfaceController::changeTokenPuk(std::uint8_t index, const std::wstring& oldPuk,
                                                     const std::wstring& newPuk)
{
    return administrative([&] {
        const bool master = tokenAt(mTokens, index).type() == TokenLib::Token::Brix2;
        mTokens.changeTokenPuk(index, oldPuk, newPuk);
        return infoResult(master ? "Token Master PIN has been changed successfully."
                                 : "Token PUK has been changed successfully.");
    });
}

std::wstring UserInterfaceController::setTokenPin(std::uint8_t index, const std::wstring& puk,
                                                  const std::wstring& newPin)
{
    return administrative([&] {
        mTokens.setTokenPin(index, puk, newPin);
        return infoResult("Token PIN has been set successfully.");
    });
}

std::wstring UserInterfaceController::addVirtualToken(const std::wstring& path)
{
    if (!pathExists(path))
        return errorResult("File not found.");
    return administrative([&] {
        mTokens.addVirtualToken(path);
        return infoResult("The virtual token has been added successfully.");
    });
}

std::wstring UserInterfaceController::removeVirtualToken(std::uint8_t index)
{
    return administrative([&] {
        mTokens.removeVirtualToken(index);
        return infoResult("The virtual token has been removed successfully.");
    });
}

std::wstring UserInterfaceController::changeTokenPraxPort(std::uint8_t index, const std::wstring& pin,
                                                          std::uint16_t port)
{
    return administrative([&] {
        QuiloxToken& token = tokenAt(mTokens, index);
        if (TokenZones::usesZonesFile(token))
        {
            const std::string path = TokenZones::zonesFilePath(token);
            if (path.empty())
                throw Poco::InvalidArgumentException("The token's zones file cannot be named.");
            ZonesFileHandler(path).setDefaultPort(port);
        }
        else
            mTokens.changeTokenPraxPort(index, pin, port);
        mSettings->setPraxPortInOption(port);
        return infoResult("Token Service Port has been changed successfully.");
    });
}

std::wstring UserInterfaceController::saveMoreOption(const std::wstring& json)
{
    return guarded([&] {
        const Json o = UiJsonFields::parseObject(json, "More options are wrong.");
        const std::string close = UiJsonFields::text(o, "closeButtonFunctionality");
        const bool startup = UiJsonFields::optionalFlag(o, "startup");
        const bool infinite = UiJsonFields::optionalFlag(o, "infiniteTry");
        const std::string language = UiJsonFields::text(o, "language");
        const bool advanced = UiJsonFields::optionalFlag(o, "runAdvanceMode");
        mSettings->setMoreOptions(advanced ? L"Advanced" : L"Simple", wide(language), infinite, startup, wide(close));
        return infoResult("More options have been changed successfully.");
    });
}

std::wstring UserInterfaceController::savePkcs11Option(const std::wstring& json)
{
    return guarded([&] {
        const Json o = UiJsonFields::parseObject(json, "PKCS#11 address is wrong.");
        const std::string path = UiJsonFields::text(o, "pkcs11");
        if (!mSettings->setPkcs11Options(wide(path)))
            return errorResult("Cannot load selected file for PKCS#11.");
        return infoResult("PKCS#11 options have been changed successfully.");
    });
}

std::wstring UserInterfaceController::saveScriptOption(const std::wstring& json)
{
    return guarded([&] {
        const Json o = UiJsonFields::parseObject(json, "Scripts addresses are wrong.");
        const std::string pre = UiJsonFields::text(o, "preconnectScript");
        const std::string connect = UiJsonFields::text(o, "connectScript");
        const std::string disconnect = UiJsonFields::text(o, "disconnectScript");
        // A script address is one line.
        for (const std::string* address : {&pre, &connect, &disconnect})
        {
            if (address->find_first_of("\r\n") != std::string::npos)
                return errorResult("Scripts addresses are wrong.");
        }
        mSettings->setScriptOptions(wide(pre), wide(connect), wide(disconnect));
        return infoResult("Script options have been changed successfully.");
    });
}

std::wstring UserInterfaceController::saveLogOption(const std::wstring& json)
{
    return guarded([&] {
        const Json o = UiJsonFields::parseObject(json, "Log address is wrong.");
        const std::string mode = UiJsonFields::text(o, "logMode");
        const bool traffic = UiJsonFields::flag(o, "xantLog");
        const std::string path = UiJsonFields::text(o, "logAddress");
        mSettings->setLogOptions(wide(mode), traffic, wide(path));
        return infoResult("Log options have been changed successfully.");
    });
}

std::wstring UserInterfaceController::saveMss(const std::wstring& json)
{
    return guarded([&] {
        const Json o = UiJsonFields::parseObject(json, "The TCP MSS options are wrong.");
        const auto value = static_cast<std::uint16_t>(UiJsonFields::number(o, "mssValue", 0xffff));
        const bool state = UiJsonFields::flag(o, "mssState");
        mSettings->setTcpMss(state, value);
        return infoResult("TCP MSS value has been changed successfully.");
    });
}
} // namespace quilox
