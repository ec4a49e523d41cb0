/*
 * Turns the command line into one of six modes and runs it. Poco parses the options first; their
 * callbacks and bindings just note a mode or a value, and main() acts on them afterwards, with
 * mode 5, the client itself, when no option chose another. runQuiloxClient() lets DaemonStart fork
 * before it builds the launcher, and releases the token manager after the launcher is gone.
 * runClient() blocks the stop signals, opens the log, starts an App and waits for the termination
 * request, and calls the App's onExit() before it returns a status.
 */
#include "app/Launcher.h"

#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include "app/App.h"
#include "Config/ConfigFile.h"
#include "Config/FilesPathHandler.h"
#include "app/DaemonStart.h"
#include "app/FileReadProblem.h"
#include "Config/LogConfigs.h"
#include "Config/LogRouter.h"
#include "notices/UserInterfaceMessage.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
const std::string kRule(77, '-');
const char* const kProduct = "Quilox Client 6.10.1.42544 Enterprise Edition";
// displayLogo() prints whatever is listed here, but the log banner takes the first two by index,
// so a third line would show in the logo alone.
const char* const kMakerLines[] = {
    "The console client of the quilox remote-access VPN suite.",
    "See \"quilox-client --help\" for its options.",
};

// The stop signals wait for the termination request; every thread made later inherits the block.
void blockStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGQUIT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}
} // namespace

Launcher::Launcher(std::ostream& out, std::ostream& err, std::shared_ptr<ConnectionPortsFactory> links)
    : mOut(out), mErr(err), mLinks(std::move(links))
{
    setUnixOptions(true);
}

Launcher::~Launcher() { Loggable::shutdown(); }

void Launcher::defineOptions(Poco::Util::OptionSet& options)
{
    // Adds Poco's own server options. "--daemon" is one of them, so the help lists it although
    // DaemonStart takes it out of the arguments before Poco parses them.
    ServerApplication::defineOptions(options);
    using Poco::Util::Option;
    using Callback = Poco::Util::OptionCallback<Launcher>;
    options.addOption(Option("help", "h", "show this help").required(false).repeatable(false).callback(
        Callback(this, &Launcher::handleHelp)));
    options.addOption(Option("version", "v", "show the application's version and branding info")
                          .required(false)
                          .repeatable(false)
                          .callback(Callback(this, &Launcher::handleVersion)));
    options.addOption(Option("nologo", "", "do not display version and branding info before connecting")
                          .required(false)
                          .repeatable(false)
                          .binding("general.nologo"));
    options.addOption(Option("list-tokens", "l", "list tokens that are attached to the system")
                          .required(false)
                          .repeatable(false)
                          .callback(Callback(this, &Launcher::listTokens)));
    options.addOption(Option("register-token", "r", "register a virtual token file")
                          .required(false)
                          .repeatable(false)
                          .argument("path")
                          .callback(Callback(this, &Launcher::registerToken)));
    options.addOption(Option("unregister-token", "u", "unregister a virtual token")
                          .required(false)
                          .repeatable(false)
                          .argument("index")
                          .callback(Callback(this, &Launcher::unregisterToken)));
    options.addOption(Option("token", "t", "token index/path to use for connecting")
                          .required(false)
                          .repeatable(false)
                          .argument("index-or-path")
                          .binding("token.index"));
    options.addOption(Option("zone", "z", "zone number to use for connecting, or 'all' for connecting to all zones)")
                          .required(false)
                          .repeatable(false)
                          .argument("zone")
                          .binding("token.zone"));
    options.addOption(Option("pin", "p", "the PIN of the selected token")
                          .required(false)
                          .repeatable(false)
                          .argument("pin")
                          .binding("token.pin"));
}

void Launcher::handleHelp(const std::string&, const std::string&)
{
    // Parsing stops at the first option that sets a mode, so "--version --help" shows the version
    // and what follows is not looked at.
    mMode = 0;
    stopOptionsProcessing();
}

void Launcher::handleVersion(const std::string&, const std::string&)
{
    mMode = 1;
    stopOptionsProcessing();
}

void Launcher::listTokens(const std::string&, const std::string&)
{
    mMode = 2;
    stopOptionsProcessing();
}

void Launcher::registerToken(const std::string&, const std::string& value)
{
    mMode = 3;
    config().setString("token.path", value);
    stopOptionsProcessing();
}

void Launcher::unregisterToken(const std::string&, const std::string& value)
{
    mMode = 4;
    int index = 0;
    // A number that is not one unregisters index -1: a clear "no such token".
    if (!Poco::NumberParser::tryParse(value, index))
        index = 0;
    // The same key that "--token" binds to. A "--token" before this option is overwritten, and one
    // after it is no longer parsed.
    config().setInt("token.index", index);
    stopOptionsProcessing();
}

void Launcher::displayHelp() const
{
    Poco::Util::HelpFormatter formatter(options());
    formatter.setUnixStyle(true);
    formatter.setCommand(commandName());
    formatter.setUsage("OPTIONS");
    formatter.setHeader(kRule + "\n" + kProduct + "\n" + kRule);
    formatter.setFooter("With --daemon the client runs in the background, and the command ends once the start "
                        "there is over: with status 0 when the logins are under way, else with the start's "
                        "status and its reason on standard error.");
    formatter.format(mOut);
    mOut << std::flush;
}

void Launcher::displayLogo() const
{
    mOut << kRule << "\n" << kProduct << "\n";
    for (const char* line : kMakerLines)
        mOut << line << "\n";
    mOut << kRule << std::endl;
}

void Launcher::initializeClientLogger()
{
    auto& options = configInstance();
    initializeLogger(LogConfigs(options, "Client_Log"));
    Loggable::fileUiMode();
    UserInterfaceMessage::installAsLogReceiver();
    // Goes to the log with "--nologo" too, which holds back just displayLogo() below.
    const std::string banner[] = {kRule, kProduct, kMakerLines[0], kMakerLines[1], kRule};
    for (const auto& line : banner)
    {
        Loggable::fileMode();
        writeLogLine(spdlog::level::critical, line);
    }
    Loggable::fileUiMode();
    // The option has no argument, so its presence is tested and not its value.
    if (!config().has("general.nologo"))
        displayLogo();
    mOut << "Press 'Ctrl + C' to terminate . . ." << std::endl;
    Loggable::enableUserIdLogging();
    if (!options.isOptionReadSuccessfully())
    {
        const auto line = Loggable::message("Option file could not be found, so all configurations set up default.",
                                            0, 0, 255);
        writeLogLine(spdlog::level::err, line);
        mErr << static_cast<const std::string&>(line) << "\n" << std::flush;
        // A file that is there but cannot be read: why.
        const std::string path = FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client);
        struct stat st{};
        // A path that stat() does not find gets the message above and no more; the client goes on
        // with its defaults.
        if (::stat(path.c_str(), &st) == 0)
        {
            // No problem found means that the file opens and reads, so its content is at fault.
            // Without read permission the reason is "Permission denied".
            const std::string problem = fileReadProblem(path);
            const auto reason = Loggable::message(
                "The option file " + path + " cannot be read: " + (problem.empty() ? "it is not valid" : problem) + ".",
                0, 0, 255);
            writeLogLine(spdlog::level::err, reason);
            mErr << static_cast<const std::string&>(reason) << "\n" << std::flush;
        }
    }
}

int Launcher::main(const std::vector<std::string>&)
{
    try
    {
        switch (mMode)
        {
        case 0:
            displayHelp();
            return EXIT_OK;
        case 1:
            displayLogo();
            return EXIT_OK;
        case 2:
        case 3:
        case 4:
        {
            const App::Console console{std::cin, mOut, mErr, nullptr};
            if (mMode == 3)
                App::registerToken(console, Utilities::from_utf8(config().getString("token.path")));
            // The option counts from 1: "2" unregisters index 1, and "abc", stored as 0, gives -1.
            if (mMode == 4)
                App::unregisterToken(console, config().getInt("token.index") - 1L);
            // Modes 3 and 4 come here as well, so the user sees the list as the change left it.
            App::listTokens(console);
            return EXIT_OK;
        }
        case 5:
            return runClient();
        default:
            return EXIT_OK;
        }
    }
    catch (const Poco::Exception& e)
    {
        // An exception thrown without a text has an empty message(); displayText() then still
        // gives its name. This handler has to stand before the one for std::exception, which is a
        // base of Poco::Exception.
        UserInterfaceMessage::printLog(spdlog::level::err, 255, e.message().empty() ? e.displayText() : e.message(),
                                       mErr);
    }
    catch (const std::exception& e)
    {
        UserInterfaceMessage::printLog(spdlog::level::err, 255, e.what(), mErr);
    }
    // A client that fails ends with the login status 1; the token commands end with Poco's code
    // for an internal error.
    return mMode == 5 ? kLoginFailed : EXIT_SOFTWARE;
}

int Launcher::runClient()
{
    // Has to come before the log and the App: a thread made earlier would not have the signals
    // blocked, and one delivered there would end the process without onExit().
    blockStopSignals();
    initializeClientLogger();
    App::Arguments arguments;
    // A key is set just for an option that was given. App tells the two cases apart: without
    // "token" it takes the only token or asks for one.
    if (config().has("token.index"))
        arguments["token"] = config().getString("token.index");
    if (config().has("token.zone"))
        arguments["zone"] = config().getString("token.zone");
    if (config().has("token.pin"))
        arguments["pin"] = config().getString("token.pin");

    // Declared before app so that it outlives the callback that writes it. Atomic because this
    // thread sits in the wait below when the zones end, so the callback comes from another one.
    std::atomic<bool> allZonesEnded{false};
    App::Console console{std::cin, mOut, mErr, nullptr};
    App app(arguments, mLinks, console, [&allZonesEnded] {
        // Set before terminate() wakes the waiting thread, which reads it next.
        allZonesEnded = true;
        terminate();
    });
    // Without its own service nothing can stop a zone on the agent's request: the start ends here.
    if (!app.waitForGrpcService())
    {
        mErr << app.grpcServiceProblem() << std::endl;
        app.onExit();
        return kLoginFailed;
    }
    try
    {
        app.run();
    }
    catch (const Poco::Exception& e)
    {
        UserInterfaceMessage::printLog(spdlog::level::err, 255, e.message().empty() ? e.displayText() : e.message(),
                                       mErr);
        app.onExit();
        return kLoginFailed;
    }
    // run() can return normally with nothing started, for example when the token has no zones. The
    // reason goes to the log and to the user, and a status asked for by the links goes before 1.
    if (app.startedZones() == 0)
    {
        writeLogLine(spdlog::level::err, app.reason());
        mErr << app.reason() << std::endl;
        app.onExit();
        return app.requestedExitStatus().value_or(kLoginFailed);
    }
    // Comes after the last check of the start: from here a foreground process ends with 0 and
    // standard error no longer reaches it, so a start problem has to be written before.
    DaemonStart::started();
    // terminate() sends this process a stop signal. As those are blocked, one that comes before
    // this line stays pending and ends the wait at once.
    waitForTerminationRequest();
    // Asked by the user or a signal unless every zone ended, a login failed or the links ended
    // the program before.
    const auto requested = app.requestedExitStatus();
    // Read before onExit(), so that zones ending in the shutdown do not count: Ctrl+C with working
    // zones gives 0, while zones that had all ended give 1.
    const bool failed = app.loginFailed() || allZonesEnded;
    app.onExit();
    // Tests for a value, not for a nonzero one: a requested 0 is returned even after a failed
    // login.
    if (requested)
        return *requested;
    return failed ? kLoginFailed : EXIT_OK;
}

int runQuiloxClient(int argc, char** argv, std::ostream& out, std::ostream& err,
                    std::shared_ptr<ConnectionPortsFactory> links)
{
    try
    {
        std::vector<char*> arguments(argv, argv + argc);
        // DaemonStart::begin() expects the closing null pointer, as in argv.
        arguments.push_back(nullptr);
        // An optional that holds 0 is still true here, so the foreground process leaves on success
        // too.
        if (const auto foreground = DaemonStart::begin(arguments, err))
            return *foreground;
        int status = 0;
        {
            // The block ends the launcher, whose destructor shuts the log down, before the token
            // manager is released.
            Launcher launcher(out, err, std::move(links));
            // The null pointer is not counted. From "quilox-client --daemon -t 2" three arguments
            // and the null remain, a size of 4, and 3 is passed.
            status = launcher.run(static_cast<int>(arguments.size() - 1), arguments.data());
        }
        // Before the statics it uses go at exit.
        ClientTokenManager::release();
        return status;
    }
    catch (const std::exception& e)
    {
        err << "quilox-client: " << e.what() << std::endl;
        ClientTokenManager::release();
        return Launcher::kLoginFailed;
    }
}
} // namespace quilox
