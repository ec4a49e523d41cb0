#pragma once

#include <cstdint>
#include <string>

#include "Utilities/NonCopyable.h"

namespace quilox
{
class ConfigFile;

// The user-editable client settings, as the user interface reads and writes them.
class Settings : public Utilities::NonCopyable
{
public:
    explicit Settings(ConfigFile& config);

    void setPraxPortInOption(std::uint16_t port);
    // Whether "XANT"/"TCPMSS" is not 0.
    bool readTcpMss(std::uint16_t& value) const;
    void setTcpMss(bool enabled, std::uint16_t value);
    void writeLoggingTrafficsFlag(bool flag);
    void setScriptOptions(const std::wstring& preconnect, const std::wstring& connect, const std::wstring& disconnect);
    void readScriptOptions(std::wstring& preconnect, std::wstring& connect, std::wstring& disconnect) const;
    void readLanguageOptions(std::wstring& language) const;
    // flag is always false.
    void readMoreOptions(std::wstring& runningMode, bool& infiniteTry, bool& flag, std::wstring& closeButton) const;
    void setMoreOptions(const std::wstring& runningMode, const std::wstring& language, bool infiniteTry, bool ignored,
                        const std::wstring& closeButton);
    // An empty path is stored as "logs\Client.log".
    void setClientLogOptions(const std::wstring& level, const std::wstring& path);
    void readLogOptions(std::wstring& level, bool& trafficFlag, std::wstring& path) const;
    void setLogOptions(const std::wstring& level, bool trafficFlag, const std::wstring& path);
    void readPkcs11Options(std::wstring& path) const;
    // Loads the module and stores its path; false when it cannot be loaded.
    bool setPkcs11Options(const std::wstring& path);
    bool isStartupModeEnabled() const { return false; }
    void setStartupMode(bool) {}

private:
    ConfigFile& mConfig;
};
} // namespace quilox
