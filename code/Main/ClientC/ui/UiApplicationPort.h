/*
 * Puts an abstract interface between the user interface controller and the application, so the
 * controller can work with another implementation. The adapter passes each call straight on, with
 * no checks, state or threading of its own, so exceptions from the application reach the
 * controller unchanged.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/BaseApplication.h"
#include "Server.h"
#include "Zone.h"

namespace quilox
{
// What the user interface controller asks of the application.
class UiApplicationPort
{
public:
    virtual ~UiApplicationPort() = default;
    virtual void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) = 0;
    virtual void disconnectByZone(std::uint8_t zone, const std::string& clientMessage,
                                  const std::string& serverMessage) = 0;
    virtual void disconnectFromAllServers() = 0;
    virtual void onStartup() = 0;
};

// The program's application behind the port.
class BaseApplicationUiPort : public UiApplicationPort
{
public:
    // Keeps a reference and does not own the application, which must outlive this port. Being
    // explicit, the constructor never turns an application into a port unnoticed.
    explicit BaseApplicationUiPort(BaseApplication& application) : mApplication(application) {}

    void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin) override
    {
        mApplication.connectToServer(zone, servers, pin);
    }
    void disconnectByZone(std::uint8_t zone, const std::string& clientMessage, const std::string& serverMessage) override
    {
        mApplication.disconnectByZone(zone, clientMessage, serverMessage);
    }
    void disconnectFromAllServers() override { mApplication.disconnectFromAllServers(); }
    void onStartup() override { mApplication.onStartup(); }

private:
    BaseApplication& mApplication;
};
} // namespace quilox
