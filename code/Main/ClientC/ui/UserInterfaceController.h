#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UiTokenPort.h"
#include "Config/Loggable.h"
#include "notices/IUserInterfaceHost.h"
#include "secondfactor/MfaAnswers.h"
#include "Server.h"
#include "app/Settings.h"
#include "ui/UiApplicationPort.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/NonCopyable.h"
#include "Zone.h"

namespace quilox
{
class ConfigFile;

// The user interface's one entry point: each request is an operation taking and returning JSON
// text (wide text holding the JSON). Results are the empty text, or a result message
// {"type": level name, "message": text}. No exception of the exception family, and no error of
// the JSON given, leaves an operation. Token operations run under the token mutex.
class UserInterfaceController : public Utilities::NonCopyable, public Loggable
{
public:
    UserInterfaceController(UiApplicationPort& application, UiTokenPort& tokens, ConfigFile& settings,
                            std::shared_ptr<IUserInterfaceHost> host, std::shared_ptr<MfaAnswers> answers);

    // Result messages.
    static std::wstring result(int level, const std::string& message);
    static std::wstring errorResult(const std::string& message);
    static std::wstring infoResult(const std::string& message);

    void setCurrentDirectoryToApplicationDirectory();
    void btnSimpleModeClicked();
    void advancedModeClicked(std::uint8_t tokenIndex, std::vector<WindowMessageLog> logs, bool showChangePinDialog);
    std::string getInputLanguage() const;
    bool isCapsLockOn() const;
    void closeDialog(const std::wstring& name);
    void closeApplication();
    std::wstring getSupportedLanguages() const;
    std::wstring getCurrentLanguage() const;
    void logoutAllUsers();
    std::wstring initializeApplication();
    // Cancels both open second-factor questions, then disconnects the zone.
    void disconnect(std::uint8_t zone, const std::string& reason);
    std::wstring openTools(const std::wstring& name);
    bool readTokenAutologin();
    std::wstring openToken(std::uint8_t index);
    std::wstring changeIconTray(int state);

    // The second-factor hand-over. The connection thread's handler opens the question before it
    // is shown (MfaAnswers); these complete it.
    std::string getOtp(std::chrono::milliseconds wait);
    void setOtp(const std::string& code);
    MfaMethodOrOtp getSelectedMfaOrOtp(std::chrono::milliseconds wait);
    void setSelectedMfa(bool isCode, const std::string& text);

    std::wstring loadSimpleModeConnectionStatus() const;
    std::wstring readBrandInfo() const;
    std::wstring getAboutInformation() const;
    std::wstring readPinPolicy(std::uint8_t index);
    std::wstring loadOption() const;
    std::wstring getServicePort();

    std::wstring readTokensList();
    std::wstring readZonesList(std::uint8_t index);
    // Without a current token the token manager's not-found exception passes.
    std::wstring readCurrentTokenZonesList();
    std::wstring readZonesFromFile(const std::wstring& path);

    std::wstring connect(const std::wstring& zoneJson, const std::wstring& pin);
    std::wstring saveZonesInfo(std::uint8_t index, const std::wstring& pin, const std::wstring& zonesJson,
                               const std::wstring& serversJson, const std::wstring& exportPath);

    std::wstring changeTokenName(std::uint8_t index, const std::wstring& pin, const std::wstring& name);
    std::wstring changeTokenPin(std::uint8_t index, const std::wstring& oldPin, const std::wstring& newPin);
    std::wstring changeTokenPuk(std::uint8_t index, const std::wstring& oldPuk, const std::wstring& newPuk);
    std::wstring setTokenPin(std::uint8_t index, const std::wstring& puk, const std::wstring& newPin);
    std::wstring addVirtualToken(const std::wstring& path);
    std::wstring removeVirtualToken(std::uint8_t index);
    std::wstring changeTokenPraxPort(std::uint8_t index, const std::wstring& pin, std::uint16_t port);

    std::wstring saveMoreOption(const std::wstring& json);
    std::wstring savePkcs11Option(const std::wstring& json);
    std::wstring saveScriptOption(const std::wstring& json);
    std::wstring saveLogOption(const std::wstring& json);
    std::wstring saveMss(const std::wstring& json);

    // The zones and servers as the user interface lists them.
    static std::wstring zoneDataToTString(const std::vector<Zone>& zones, const std::vector<Server>& servers,
                                          std::uint8_t defaultZone);
    static std::string getServersListJson(const std::vector<Server>& servers, std::uint8_t zone);

private:
    template <typename Operation>
    std::wstring guarded(Operation operation);
    template <typename Operation>
    std::wstring administrative(Operation operation);

    UiApplicationPort& mApplication;
    UiTokenPort& mTokens;
    std::uint8_t mSelectedToken = 0;
    std::vector<WindowMessageLog> mLogs;
    bool mShowChangePinDialog = false;
    std::unique_ptr<Settings> mSettings;
    std::shared_ptr<IUserInterfaceHost> mHost;
    std::shared_ptr<MfaAnswers> mAnswers;
};
} // namespace quilox
