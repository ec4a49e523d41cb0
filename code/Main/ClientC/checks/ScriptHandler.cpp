#include "checks/ScriptHandler.h"

#include "checks/BackgroundCommand.h"
#include "Config/ConfigFile.h"
#include "Config/LogRouter.h"
#include "framing/PayloadParse.h"
#include "messages.pb.h"

namespace quilox
{
ScriptSettings ScriptSettings::fromConfig(const ConfigFile& config)
{
    ScriptSettings settings;
    settings.preconnect = config.getStringValue("Script", "Preconnect", "");
    settings.connect = config.getStringValue("Script", "Connect", "");
    settings.disconnect = config.getStringValue("Script", "Disconnect", "");
    return settings;
}

ScriptHandler::ScriptHandler(ClientRunningMode mode, ScriptSettings settings,
                             std::shared_ptr<const ConnectionUser> user, std::uint8_t zone, Runner runner)
    : mDisabled(mode == ClientRunningMode::WithoutAgent), mSettings(std::move(settings)), mUser(std::move(user)),
      mZone(zone), mRunner(runner ? std::move(runner) : Runner(BackgroundCommand::run))
{
}

void ScriptHandler::parseMessage(const Message& message, std::uint32_t& count)
{
    mScripts.clear();
    const auto proto = parsePayload<messages::ScriptMessage>(message);
    for (const auto& script : proto.scripts())
        mScripts.push_back({script.title(), script.text()});
    count = static_cast<std::uint32_t>(mScripts.size());
}

void ScriptHandler::apply()
{
    if (!mScripts.empty() && !mDisabled)
        runScripts();
}

void ScriptHandler::runScripts()
{
    for (const auto& script : mScripts)
        runCommandLine(script.text);
}

void ScriptHandler::runPreconnectedScript()
{
    runCommandLine(mSettings.preconnect);
}

void ScriptHandler::runConnectedScript()
{
    runCommandLine(mSettings.connect);
}

void ScriptHandler::runDisconnectedScript()
{
    runCommandLine(mSettings.disconnect);
}

void ScriptHandler::runCommandLine(const std::string& text) const
{
    if (text.empty())
        return;
    if (!mRunner(text))
        writeLogLine(spdlog::level::err,
                     Loggable::message("The script could not be started.", mUser->userId(), 0, mZone));
}
} // namespace quilox
