/*
 * Runs the console client from the choice of token to the end of its connections. run() picks a
 * token and zones from the arguments or by asking, gets a PIN if one is needed, and starts one
 * thread per zone. Each thread logs in to the token and creates its connection. Token work on
 * these threads is serialized by the token manager's recursive mutex. Ending joins the threads
 * before the base class shuts down. Static helpers list, register and unregister tokens without an
 * App object.
 */
#include "app/App.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include <Poco/Exception.h>

#include "app/ConsoleSecret.h"
#include "app/FileReadProblem.h"
#include "tokens/TokenZones.h"
#include "Config/Loggable.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
using TokenLock = std::lock_guard<std::recursive_mutex>;

bool pathExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// The whole text as a decimal number.
bool parseNumber(const std::string& text, long& value)
{
    try
    {
        std::size_t used = 0;
        value = std::stol(text, &used);
        // Trailing characters make the text invalid: for "2x" only one of two characters is used,
        // so it is refused.
        return used == text.size();
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

// The host is built from mConsole and mTerminate, not from the moved-from parameters. Members are
// initialized in the order of their declaration, so both must be declared before mHost.
App::App(Arguments arguments, std::shared_ptr<ConnectionPortsFactory> links, Console console,
         std::function<void()> terminate)
    : BaseApplication(std::move(arguments), ClientRunningMode::Console, std::move(links)),
      mConsole(std::move(console)),
      mTerminate(std::move(terminate)),
      mHost(BaseApplication::links().mfaAnswers()
                ? std::make_shared<UiHost>(mTerminate, mConsole.out, BaseApplication::links().mfaAnswers(),
                                           STDIN_FILENO)
                : std::make_shared<UiHost>(mTerminate, mConsole.out))
{
    // The default reader is set only when the caller gave none, which lets a caller supply the PIN
    // in its own way.
    if (!mConsole.readSecret)
        mConsole.readSecret = [this](std::string& word) { return readSecretWord(mConsole.in, word); };
    UserInterfaceMessage install(mHost);
}

App::~App()
{
    // An exception leaving a destructor would end the program, so it is swallowed here. The
    // threads are joined in this step, before the host is removed below, as they may still send
    // notices.
    try
    {
        App::onExit();
    }
    catch (...)
    {
    }
    UserInterfaceMessage remove(nullptr);
}

void App::requestEnd()
{
    if (mTerminate)
        mTerminate();
}

void App::onExit()
{
    // Zone threads use the connection manager, so they must finish before the base class takes its
    // part down.
    joinZoneThreads();
    BaseApplication::onExit();
}

void App::joinZoneThreads()
{
    for (auto& thread : mZoneThreads)
        if (thread.joinable())
            thread.join();
}

// Returns false only when the input has ended or failed. A word that is no number gives true with
// the answer -1, so callers can tell a typing mistake from a closed input.
bool App::askNumber(const std::string& question, long& answer)
{
    mConsole.out << question << std::flush;
    std::string word;
    if (!(mConsole.in >> word))
        return false;
    if (!parseNumber(word, answer))
        answer = -1;
    return true;
}

// Leaves the chosen token open in the manager and returns true, or returns false when there is
// none or the input ends. People count from 1 and the manager from 0: with three tokens the answer
// 3 opens index 2.
bool App::selectToken()
{
    const auto tokens = mTokens.getAttachedTokens();
    if (tokens.empty())
    {
        mConsole.log << "No tokens are available.\n";
        return false;
    }
    if (tokens.size() == 1)
    {
        mConsole.log << "Connecting with the only token...\n";
        mTokens.openToken(0L);
        return true;
    }
    mConsole.out << "Available tokens:\n";
    for (std::size_t i = 0; i < tokens.size(); ++i)
        mConsole.out << "\t" << i + 1 << ": " << Utilities::to_utf8(tokens[i]->name()) << "\n";
    const long count = static_cast<long>(tokens.size());
    long answer = 0;
    do
    {
        if (!askNumber("Which token do you want to use [1-" + std::to_string(count) + "]? ", answer))
            return false;
    } while (answer < 1 || answer > count);
    mTokens.openToken(answer - 1);
    return true;
}

// Expects an open token. An empty result means no zones or an ended input; several zones lead to a
// question, where 0 takes them all.
std::vector<Zone> App::selectZones()
{
    std::vector<Zone> zones = TokenZones(*mTokens.getCurrentToken()).zones();
    if (zones.empty())
    {
        mConsole.log << "There are no zones on the token.\n";
        return zones;
    }
    if (zones.size() == 1)
    {
        mConsole.log << "Connecting to default zone...\n";
        return zones;
    }
    mConsole.out << "Zones on the token:\n";
    for (const auto& zone : zones)
        mConsole.out << "\t" << zone.zoneNumber() + 1 << ": " << zone.name() << "\n";
    for (;;)
    {
        long answer = 0;
        if (!askNumber("Which zone do you want to connect (0 for all)? ", answer))
            return {};
        // Negative numbers and words that are no number, which askNumber() reports as -1, also
        // mean all zones.
        if (answer < 0)
            answer = 0;
        if (answer == 0)
            return zones;
        Zone zone;
        // The bound of 8 is tested before the cast, which would otherwise turn 257 into zone index
        // 0. An unknown zone repeats the question.
        if (answer <= 8 && mTokens.findZone(static_cast<std::uint8_t>(answer - 1), zone))
            return {zone};
    }
}

// Returns once the zone threads are started, not when they are done. If it stops early without an
// exception, mReason tells why.
void App::run()
{
    onStartup();
    if (requestedExitStatus())
    {
        mReason = "The client is ending: the tunnel service does not respond.";
        return;
    }
    std::vector<Zone> zones;
    std::wstring pin;
    {
        // Held until the end of this block so the current token cannot change between the choice
        // of token, zones and servers. Zone threads started below wait for it before they log in.
        TokenLock lock(mTokens.getMutex());
        const auto token = mArguments.find("token");
        if (token != mArguments.end())
        {
            long number = 0;
            // The forms are tried in order: a text starting with ':', then an existing path, then
            // a number. A file named "2" in the working directory therefore wins over token number
            // 2.
            if (!token->second.empty() && token->second[0] == ':')
                mTokens.openToken(token->second);
            else if (!pathExists(token->second))
            {
                if (!parseNumber(token->second, number))
                    throw Poco::InvalidArgumentException("No token file or token number: " + token->second);
                if (number < 1)
                    throw Poco::InvalidArgumentException("There is no token number " + token->second + ".");
                mTokens.openToken(number - 1);
            }
            else
                mTokens.openToken(token->second);
        }
        else if (!selectToken())
        {
            mReason = "No token was chosen.";
            return;
        }

        const auto zone = mArguments.find("zone");
        if (zone == mArguments.end())
            zones = selectZones();
        else if (zone->second == "all")
            zones = TokenZones(*mTokens.getCurrentToken()).zones();
        else
        {
            long number = 0;
            Zone found;
            // A zone text that is no number, is outside 1 to 8 or names an absent zone adds
            // nothing, and the empty list is reported below.
            if (parseNumber(zone->second, number) && number >= 1 && number <= 8 &&
                mTokens.findZone(static_cast<std::uint8_t>(number - 1), found))
                zones.push_back(found);
        }
        if (zones.empty())
        {
            mReason = zone == mArguments.end() || zone->second == "all"
                          ? "There are no zones on the token."
                          : "There is no zone " + zone->second + " on the token.";
            return;
        }

        // With automatic login no PIN is asked for, and the threads receive an empty one.
        if (!mTokens.canAutoLogin())
        {
            const auto given = mArguments.find("pin");
            std::string text;
            if (given != mArguments.end())
                text = given->second;
            else
            {
                mConsole.out << "Enter token's PIN: " << std::flush;
                const bool read = mConsole.readSecret(text);
                mConsole.out << "\n" << std::flush;
                if (!read)
                {
                    mReason = "No PIN was given.";
                    return;
                }
            }
            pin = Utilities::from_utf8(text);
        }

        const std::vector<Server> servers = TokenZones(*mTokens.getCurrentToken()).servers();
        for (const auto& chosen : zones)
        {
            std::vector<Server> own;
            for (const auto& server : servers)
                if (server.zoneNumber() == chosen.zoneNumber())
                    own.push_back(server);
            // The zone, its servers and the PIN are captured by value, because the locals of run()
            // may be gone while the thread still works.
            mZoneThreads.emplace_back([this, chosen, own, pin] { connectToServer(chosen, own, pin); });
        }
    }
}

// Body of a zone thread. Exceptions derived from std::exception are caught here, since one leaving
// the thread function would end the whole program.
void App::connectToServer(const Zone& zone, const std::vector<Server>& servers, const std::wstring& pin)
{
    try
    {
        ConnectionInfo info;
        {
            // The lock covers the token login only, so one zone's connection setup does not hold
            // up the others.
            TokenLock lock(mTokens.getMutex());
            mTokens.verifyForceChangePin();
            mTokens.loginToken(pin);
            const auto type = mTokens.getCurrentToken()->type();
            if (type < 4)
                info.authenticationType = 1;
            else if (type == 4 || type == 5)
                info.authenticationType = 4;
            else
                throw Poco::InvalidArgumentException("Unknown token type " + std::to_string(type));
        }
        info.zone = zone;
        info.servers = servers;
        // The login may have waited long for the lock, so an end requested meanwhile is noticed
        // before a connection is made.
        if (BaseApplication::isTerminated())
            return;
        connectionManager().createConnection(info, false);
        return;
    }
    catch (const Poco::Exception& e)
    {
        // Some Poco exceptions carry no message of their own; displayText() then still gives at
        // least the exception's name.
        UserInterfaceMessage::printLog(spdlog::level::err, zone.zoneNumber(),
                                       e.message().empty() ? e.displayText() : e.message(), mConsole.log);
    }
    catch (const std::exception& e)
    {
        UserInterfaceMessage::printLog(spdlog::level::err, zone.zoneNumber(), e.what(), mConsole.log);
    }
    // Set before the callback, so whoever it wakes already finds the failure recorded. One failed
    // zone asks the whole program to end.
    mLoginFailed = true;
    if (mTerminate)
        mTerminate();
}

// Opens each token in turn to read its zones, so the manager's current token may be another one
// afterwards.
void App::listTokens(const Console& console)
{
    auto& manager = ClientTokenManager::instance();
    TokenLock lock(manager.getMutex());
    const auto tokens = manager.getAttachedTokens();
    if (tokens.empty())
    {
        console.log << "No tokens are available.\n";
        return;
    }
    console.out << "Available tokens:\n";
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        console.out << "  " << i + 1 << ": " << Utilities::to_utf8(tokens[i]->name()) << "\n";
        std::vector<Zone> zones;
        try
        {
            manager.openToken(static_cast<long>(i));
            zones = TokenZones(*tokens[i]).zones();
        }
        catch (const Poco::Exception& e)
        {
            console.log << "    The token cannot be read: " << e.displayText() << "\n";
            // A token that cannot be read is reported and skipped, and the listing goes on with
            // the next.
            continue;
        }
        if (zones.empty())
        {
            console.log << "    There are no zones on the token.\n";
            continue;
        }
        console.out << "    Zones on the token:\n";
        for (const auto& zone : zones)
            console.out << "      " << zone.zoneNumber() + 1 << ": " << zone.name() << "\n";
    }
    console.out << std::flush;
}

void App::registerToken(const Console& console, const std::wstring& path)
{
    const std::string file = Utilities::to_utf8(path);
    const std::string problem = fileReadProblem(file);
    // Checked before the manager is called, so an unreadable file is not registered and the error
    // names the cause.
    if (!problem.empty())
        throw Poco::OpenFileException("The token file " + file + " cannot be read: " + problem + ".");
    ClientTokenManager::instance().addVirtualToken(path);
    console.out << "Token '" << Utilities::to_utf8(path) << "' is registered.\n";
}

// The index counts from 0, while the printed number counts from 1 as in listTokens(): index 0 is
// reported as token number 1.
void App::unregisterToken(const Console& console, long index)
{
    ClientTokenManager::instance().removeVirtualToken(index);
    console.out << "Token number " << index + 1 << " is unregistered.\n";
}
} // namespace quilox
