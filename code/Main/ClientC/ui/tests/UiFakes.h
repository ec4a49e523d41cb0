/*
 * Stands in for the application and the tokens behind the user interface controller, so that
 * requests end here instead of at a network or a token. QuietApplication reads the zone and each
 * server it gets back through their accessors and adds the lengths and numbers to one sum; its
 * other calls do nothing. NoTokens returns an empty list, throws on both lookups and accepts
 * changes without acting on them.
 */
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "TokenExceptions.h"
#include "ui/UiApplicationPort.h"
#include "ui/UiTokenPort.h"

namespace quilox
{
namespace test
{
// Stand-ins of the user interface controller's ports in its fuzz targets.
struct QuietApplication : UiApplicationPort
{
    void connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring&) override
    {
        // Read the records back as the connection would.
        sink += zone.name().size() + zone.userId();
        for (const auto& server : servers)
            sink += server.name().size() + server.addressText().size() + server.weight();
    }
    void disconnectByZone(std::uint8_t, const std::string&, const std::string&) override {}
    void disconnectFromAllServers() override {}
    void onStartup() override {}
    // Keeps the result of the reads in use. It grows from call to call and, being unsigned, wraps
    // without undefined behaviour.
    std::size_t sink = 0;
};

// No token is attached.
struct NoTokens : UiTokenPort
{
    // Hands out a reference to the member below, so this object must outlive any lock taken on it.
    std::recursive_mutex& getMutex() override { return mutex; }
    std::vector<QuiloxToken*> getAttachedTokens() override { return {}; }
    QuiloxToken* getToken(std::size_t) override { throw Poco::InvalidArgumentException("There is no token."); }
    QuiloxToken* getCurrentToken() override { throw TokenLib::TokenNotFoundException(); }
    void openToken(long) override {}
    void addVirtualToken(const std::wstring&) override {}
    void removeVirtualToken(long) override {}
    void changeTokenName(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPin(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPuk(long, const std::wstring&, const std::wstring&) override {}
    void setTokenPin(long, const std::wstring&, const std::wstring&) override {}
    void changeTokenPraxPort(long, const std::wstring&, std::uint16_t) override {}
    void saveZoneInfo(long, const std::wstring&, std::uint8_t, const std::vector<Zone>&, const std::vector<Server>&,
                      const std::vector<std::pair<std::uint8_t, std::string>>&) override
    {
    }
    std::recursive_mutex mutex;
};
} // namespace test
} // namespace quilox
