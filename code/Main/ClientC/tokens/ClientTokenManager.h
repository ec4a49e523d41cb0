#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuiloxTokenManager.h"
#include "Server.h"
#include "Zone.h"

namespace quilox
{
class ConfigFile;

// The client's one token manager: the virtual token files and the PKCS#11 module of the client
// settings, the current token, its login, and the administrative writes. Every call that uses a
// token is made under getMutex().
class ClientTokenManager : public QuiloxTokenManager
{
public:
    // The manager on the client settings (configInstance()), made on first use.
    static ClientTokenManager& instance();

    // "Token-V2", "Token-V3", "PKCS11", "Virtual", "PKI", "PFX"; empty for other numbers.
    static std::string getTokenTypeString(std::uint32_t type);

    void usePredefinedPkcs11Library();
    void attachPredefinedTokens();

    QuiloxToken* getToken(std::size_t index);
    // TokenLib::TokenNotFoundException without a current token.
    QuiloxToken* getCurrentToken() const;
    void openToken(long index);
    // ":N" is the N-th token of the list; any other text is the path of a token file.
    void openToken(const std::string& text);
    QuiloxToken* attachFile(const std::wstring& path);
    void openCurrentToken();
    void verifyForceChangePin();
    // Whether the current token logs in by its auto-login record: it has one and the key setting
    // "Token"/"AutoLoginKey" is there (a refusal is logged; the PIN is then needed).
    bool canAutoLogin();
    // By the auto-login record when canAutoLogin(), else with the PIN.
    void loginToken(const std::wstring& pin);
    bool findZone(std::uint8_t zoneNumber, Zone& zone);

    void addVirtualToken(const std::wstring& path);
    void removeVirtualToken(long index);
    void createBackupFromVirtualToken(const std::wstring& path);

    void changeTokenName(long index, const std::wstring& pin, const std::wstring& name);
    void changeTokenPin(long index, const std::wstring& oldPin, const std::wstring& newPin);
    void changeTokenPuk(long index, const std::wstring& oldPuk, const std::wstring& newPuk);
    void setTokenPin(long index, const std::wstring& puk, const std::wstring& newPin);
    void changeTokenPraxPort(long index, const std::wstring& pin, std::uint16_t port);
    // keys: zone number and the zone key as hex digits.
    void saveZoneInfo(long index, const std::wstring& pin, std::uint8_t defaultZone, const std::vector<Zone>& zones,
                      const std::vector<Server>& servers, const std::vector<std::pair<std::uint8_t, std::string>>& keys);

private:
    explicit ClientTokenManager(ConfigFile& config);

    std::vector<std::wstring> pathPieces() const;
    void writePaths(const std::vector<std::wstring>& pieces);
    QuiloxToken* tokenForWrite(long index);
    void logInForWrite(QuiloxToken& token, const std::wstring& pin);

    ConfigFile& mConfig;
    QuiloxToken* mCurrent = nullptr;
};
} // namespace quilox
