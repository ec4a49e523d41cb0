#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientinfo/ClientRunningMode.h"
#include "Config/Loggable.h"
#include "login/ConnectionUser.h"
#include "framing/Message.h"

namespace quilox
{
class ConfigFile;

// One script of the server's script message.
struct Script
{
    std::string title;
    std::string text;
};

// The "Script" section of the client configuration.
struct ScriptSettings
{
    std::string preconnect;
    std::string connect;
    std::string disconnect;

    static ScriptSettings fromConfig(const ConfigFile& config);
};

// The scripts of a login: the server's, run after login unless in running mode 3, and the
// configured ones run before connecting, after connecting and after disconnecting. Each runs in
// the background; the client neither waits for it nor reads its status.
class ScriptHandler : public Loggable
{
public:
    using Runner = std::function<bool(const std::string&)>;

    ScriptHandler(ClientRunningMode mode, ScriptSettings settings, std::shared_ptr<const ConnectionUser> user,
                  std::uint8_t zone, Runner runner = Runner());

    // Replaces the kept scripts; count: their number.
    void parseMessage(const Message& message, std::uint32_t& count);
    void apply();
    void runScripts();
    void runPreconnectedScript();
    void runConnectedScript();
    void runDisconnectedScript();

private:
    void runCommandLine(const std::string& text) const;

    const bool mDisabled;
    const ScriptSettings mSettings;
    const std::shared_ptr<const ConnectionUser> mUser;
    const std::uint8_t mZone;
    const Runner mRunner;
    std::vector<Script> mScripts;
};
} // namespace quilox
