#pragma once

#include <string>

namespace quilox
{
// What shows the client's notices to the user. sendMessage takes over the payload, which
// UserInterfaceMessage::freePayload releases by its id. Called from any thread.
class IUserInterfaceHost
{
public:
    virtual ~IUserInterfaceHost() = default;

    virtual void sendMessage(void* payload, unsigned id) = 0;
    virtual void changeSystemTrayIcon(unsigned) {}
    virtual void setLogoutMenuItemEnable(bool) {}
    virtual void createSimpleModeWindow() {}
    virtual void createAdvancedModeWindow() {}
    virtual std::string getInputLanguage() const { return std::string(); }
    virtual bool isCapsLockOn() const { return false; }
    virtual void closeDialog(const std::wstring&) {}
    virtual void closeApplication() {}
};
} // namespace quilox
