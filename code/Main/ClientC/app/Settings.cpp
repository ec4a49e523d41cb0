/*
 * Maps the settings of the user interface to sections and keys of the option file. The readers
 * pass a default for each key, and the setters for several strings check them all before they
 * write. Most methods go straight to ConfigFile; setPkcs11Options() also works on the token
 * manager, and stores a new module path once the module has loaded.
 */
#include "app/Settings.h"

#include <initializer_list>
#include <mutex>

#include "tokens/ClientTokenManager.h"
#include "Config/ConfigFile.h"
#include "notices/UserInterfaceMessage.h"

namespace quilox
{
namespace
{
// Values stored together are all checked before the first is written, so a refused one
// leaves the others as they were.
void checkAll(std::initializer_list<const std::wstring*> values)
{
    for (const std::wstring* value : values)
        ConfigFile::checkStringValue(*value);
}
} // namespace

Settings::Settings(ConfigFile& config) : mConfig(config) {}

void Settings::setPraxPortInOption(std::uint16_t port) { mConfig.setLongValue("XANT", "PraxPort", port); }

bool Settings::readTcpMss(std::uint16_t& value) const
{
    // 0 serves both as the default and as "off", so a missing key reads as disabled.
    value = mConfig.getUint16Value("XANT", "TCPMSS", 0);
    return value != 0;
}

void Settings::setTcpMss(bool enabled, std::uint16_t value)
{
    // Switching off does not keep the number: (false, 1360) stores 0, and (true, 0) reads back as
    // disabled too.
    mConfig.setLongValue("XANT", "TCPMSS", enabled ? value : 0);
}

void Settings::writeLoggingTrafficsFlag(bool flag) { mConfig.setBoolValue("XANT", "LoggingTraffics", flag); }

void Settings::setScriptOptions(const std::wstring& preconnect, const std::wstring& connect,
                                const std::wstring& disconnect)
{
    // A refused disconnect script therefore keeps a new preconnect script out of the file as well.
    checkAll({&preconnect, &connect, &disconnect});
    mConfig.setStringValue("Script", "Preconnect", preconnect);
    mConfig.setStringValue("Script", "Connect", connect);
    mConfig.setStringValue("Script", "Disconnect", disconnect);
}

void Settings::readScriptOptions(std::wstring& preconnect, std::wstring& connect, std::wstring& disconnect) const
{
    preconnect = mConfig.getWstringValue("Script", "Preconnect", L"");
    connect = mConfig.getWstringValue("Script", "Connect", L"");
    disconnect = mConfig.getWstringValue("Script", "Disconnect", L"");
}

void Settings::readLanguageOptions(std::wstring& language) const
{
    language = mConfig.getWstringValue("App", "Language", L"en");
}

void Settings::readMoreOptions(std::wstring& runningMode, bool& infiniteTry, bool& flag,
                               std::wstring& closeButton) const
{
    infiniteTry = mConfig.getBoolValue("Session", "EnableInfiniteTry", false);
    runningMode = mConfig.getWstringValue("App", "RunningMode", L"Simple");
    flag = false;
    closeButton = mConfig.getWstringValue("App", "CloseButtonFunctionality", L"Quit");
}

void Settings::setMoreOptions(const std::wstring& runningMode, const std::wstring& language, bool infiniteTry, bool,
                              const std::wstring& closeButton)
{
    checkAll({&runningMode, &language, &closeButton});
    mConfig.setStringValue("App", "Language", language);
    mConfig.setStringValue("App", "RunningMode", runningMode);
    mConfig.setBoolValue("Session", "EnableInfiniteTry", infiniteTry);
    mConfig.setStringValue("App", "CloseButtonFunctionality", closeButton);
}

void Settings::setClientLogOptions(const std::wstring& level, const std::wstring& path)
{
    checkAll({&level, &path});
    mConfig.setStringValue("Client_Log", "Level", level);
    mConfig.setStringValue("Client_Log", "Path", path.empty() ? L"logs\\Client.log" : path);
}

void Settings::readLogOptions(std::wstring& level, bool& trafficFlag, std::wstring& path) const
{
    trafficFlag = mConfig.getBoolValue("XANT", "LoggingTraffics", false);
    path = mConfig.getWstringValue("Client_Log", "Path", L"logs\\client.log");
    level = mConfig.getWstringValue("Client_Log", "Level", L"info");
}

void Settings::setLogOptions(const std::wstring& level, bool trafficFlag, const std::wstring& path)
{
    // Comes first because it checks its strings: a refused level or path leaves the traffic flag
    // unchanged.
    setClientLogOptions(level, path);
    writeLoggingTrafficsFlag(trafficFlag);
}

void Settings::readPkcs11Options(std::wstring& path) const { path = mConfig.getWstringValue("Token", "Pkcs11Dll", L""); }

bool Settings::setPkcs11Options(const std::wstring& path)
{
    // The path already stored is a success without loading the module again or refreshing the
    // list.
    if (path == mConfig.getWstringValue("Token", "Pkcs11Dll", L""))
        return true;
    auto& tokens = ClientTokenManager::instance();
    // Held until the list is refreshed, so that no other user of this mutex comes between loading
    // the module and storing its path. It is recursive, so calls made from here may lock it again.
    std::lock_guard<std::recursive_mutex> lock(tokens.getMutex());
    // An empty path is stored whatever the load returns, which is how the module is taken out of
    // the settings. For another path a failed load leaves the old setting in place.
    if (!tokens.loadPkcs11Library(path) && !path.empty())
        return false;
    mConfig.setStringValue("Token", "Pkcs11Dll", path);
    UserInterfaceMessage::refreshTokensList();
    return true;
}
} // namespace quilox
