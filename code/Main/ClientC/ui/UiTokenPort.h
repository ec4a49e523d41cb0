#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tokens/ClientTokenManager.h"

namespace quilox
{
// What the user interface controller asks of the client token manager.
class UiTokenPort
{
public:
    virtual ~UiTokenPort() = default;
    virtual std::recursive_mutex& getMutex() = 0;
    virtual std::vector<QuiloxToken*> getAttachedTokens() = 0;
    // Throws when there is no token at the index.
    virtual QuiloxToken* getToken(std::size_t index) = 0;
    // TokenLib::TokenNotFoundException without a current token.
    virtual QuiloxToken* getCurrentToken() = 0;
    virtual void openToken(long index) = 0;
    virtual void addVirtualToken(const std::wstring& path) = 0;
    virtual void removeVirtualToken(long index) = 0;
    virtual void changeTokenName(long index, const std::wstring& pin, const std::wstring& name) = 0;
    virtual void changeTokenPin(long index, const std::wstring& oldPin, const std::wstring& newPin) = 0;
    virtual void changeTokenPuk(long index, const std::wstring& oldPuk, const std::wstring& newPuk) = 0;
    virtual void setTokenPin(long index, const std::wstring& puk, const std::wstring& newPin) = 0;
    virtual void changeTokenPraxPort(long index, const std::wstring& pin, std::uint16_t port) = 0;
    virtual void saveZoneInfo(long index, const std::wstring& pin, std::uint8_t defaultZone,
                              const std::vector<Zone>& zones, const std::vector<Server>& servers,
                              const std::vector<std::pair<std::uint8_t, std::string>>& keys) = 0;
};

// The client token manager behind the port.
class ClientTokenManagerUiPort : public UiTokenPort
{
public:
    explicit ClientTokenManagerUiPort(ClientTokenManager& manager) : m(manager) {}

    std::recursive_mutex& getMutex() override { return m.getMutex(); }
    std::vector<QuiloxToken*> getAttachedTokens() override { return m.getAttachedTokens(); }
    QuiloxToken* getToken(std::size_t index) override { return m.getToken(index); }
    QuiloxToken* getCurrentToken() override { return m.getCurrentToken(); }
    void openToken(long index) override { m.openToken(index); }
    void addVirtualToken(const std::wstring& path) override { m.addVirtualToken(path); }
    void removeVirtualToken(long index) override { m.removeVirtualToken(index); }
    void changeTokenName(long index, const std::wstring& pin, const std::wstring& name) override
    {
        m.changeTokenName(index, pin, name);
    }
    void changeTokenPin(long index, const std::wstring& oldPin, const std::wstring& newPin) override
    {
        m.changeTokenPin(index, oldPin, newPin);
    }
    void changeTokenPuk(long index, const std::wstring& oldPuk, const std::wstring& newPuk) override
    {
        m.changeTokenPuk(index, oldPuk, newPuk);
    }
    void setTokenPin(long index, const std::wstring& puk, const std::wstring& newPin) override
    {
        m.setTokenPin(index, puk, newPin);
    }
    void changeTokenPraxPort(long index, const std::wstring& pin, std::uint16_t port) override
    {
        m.changeTokenPraxPort(index, pin, port);
    }
    void saveZoneInfo(long index, const std::wstring& pin, std::uint8_t defaultZone, const std::vector<Zone>& zones,
                      const std::vector<Server>& servers,
                      const std::vector<std::pair<std::uint8_t, std::string>>& keys) override
    {
        m.saveZoneInfo(index, pin, defaultZone, zones, servers, keys);
    }

private:
    ClientTokenManager& m;
};
} // namespace quilox
