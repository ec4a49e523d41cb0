#include "service/ClientAgentApp.h"

#include "Config/FileHelper.h"
#include "Config/FilesPathHandler.h"
#include "Config/LogConfigs.h"
#include "Protocol/LoopbackServerBuilder.h"
#include "Utilities/TextConversions.h"
#include "service/Agent.h"
#include "service/PidFileLock.h"
#include "service/StopSignals.h"

#include <grpcpp/server.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

namespace quilox {
namespace {

constexpr const char* LOG_SECTION = "Agent_Log";
// How long a stop waits for calls in progress.
constexpr std::chrono::seconds SHUTDOWN_GRACE{5};

const char* const HELP =
    "Usage: quilox-agent [--help]\n"
    "\n"
    "The privileged agent of the quilox VPN client suite. Run as root, as a service.\n"
    "It serves the client's ClientAgent gRPC service on 127.0.0.1:2010 (mutual TLS,\n"
    "the standard health service beside it) and:\n"
    "  - writes each zone's host records into one marked block of /etc/hosts\n"
    "    (\"# Begin of VPN Service List\" ... \"# End of VPN Service List\"), keeping\n"
    "    every other line of the file as it stands; the first change copies the\n"
    "    machine's own file to /etc/hostsBackup;\n"
    "  - runs the server's health-check rules once, in the background or every 10 s;\n"
    "    when a continuous rule stops matching it asks the client (127.0.0.1:2020) to\n"
    "    disconnect the zone;\n"
    "  - every 10 s checks the client process that registered itself; once it has\n"
    "    ended, removes its host records and continuous rules.\n"
    "\n"
    "Files:\n"
    "  /tmp/client_agent.pid                      single-instance lock, holds the pid\n"
    "  /etc/xant/ca.crt                           CA of the loopback links\n"
    "  /etc/xant/cert/client_agent_receive.key    the agent's server key and\n"
    "  /etc/xant/cert/client_agent_receive.crt      certificate\n"
    "  /etc/xant/client_send.key, client_send.crt the pair for the call to the client\n"
    "  /etc/xant/client.ini                       section [Agent_Log]: Path, Size,\n"
    "      PurgeCount, Name, QueueSize, FlushInterval, Level, FlushLevel, Pattern;\n"
    "      section [LoopbackPeers], key ClientAgentAllowedNames: the certificate\n"
    "      names admitted as callers (default client_send)\n"
    "\n"
    "SIGTERM or SIGINT (Ctrl+C) stops it cleanly; the zones' host records leave\n"
    "/etc/hosts as it stops (the machine's own lines stay).\n"
    "Exit status: 0 stopped or --help; 1 it could not start (another instance, the PID\n"
    "file, a credential file, the port); 2 bad command line.\n";

const char* const RULE = "-----------------------------------------------------------------------------";

}  // namespace

namespace {

// The working folder becomes the program's own folder before the option file is read.
std::wstring optionFileInProgramFolder() {
    FileHelper::setCurrentDirectoryToApplicationDirectory();
    return Utilities::to_tstring(FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client));
}

}  // namespace

ClientAgentApp::ClientAgentApp(std::ostream& out, std::ostream& err)
    : config_(optionFileInProgramFolder()), out_(out), err_(err) {}

int LinuxClientAgentApp::run(int, const char* const*) {
    initializeLogger(LogConfigs(config_, LOG_SECTION), LogPathPolicy::LogsDirectoryOnly);
    const char* const banner[] = {
        RULE,
        "quilox-agent 6.10.1.42544 Enterprise Edition",
        "The privileged agent of the quilox remote-access VPN client suite.",
        "See \"quilox-agent --help\" for what it does and the files it uses.",
        RULE,
    };
    for (const char* line : banner) {
        writeLogLine(spdlog::level::critical, std::string(line));
    }
    for (const char* line : banner) {
        out_ << line << "\n";
    }
    out_ << "Press 'Ctrl + C' to terminate . . ." << "\n" << std::flush;
    if (!config_.isOptionReadSuccessfully()) {
        writeLogLine(spdlog::level::err, std::string("Option file could not be found, so all configurations set up default."));
    }
    const int status = startGrpcServer();
    writeLogLine(spdlog::level::critical, std::string("Shuting down the application . . ."));
    return status;
}

int LinuxClientAgentApp::startGrpcServer() {
    try {
        Agent agent;
        const std::unique_ptr<grpc::Server> server =
            LoopbackServerBuilder::start(LoopbackService::ClientAgent, &agent.service(), config_);
        agent.service().setHealthCheckService(server->GetHealthCheckService());
        const int signal = StopSignals::wait();
        writeLogLine(spdlog::level::critical, "Stop requested by signal " + std::to_string(signal) + ".");
        server->Shutdown(std::chrono::system_clock::now() + SHUTDOWN_GRACE);
        server->Wait();
        agent.stop();
    } catch (const std::exception& e) {
        const std::string text = std::string("Client agent service shutting down: Failed to start grpc service: ") +
                                 e.what();
        writeLogLine(spdlog::level::err, text);
        err_ << text << "\n" << std::flush;
        return AGENT_START_FAILED;
    }
    return AGENT_STOPPED;
}

std::unique_ptr<ClientAgentApp> createClientAgentApp(std::ostream& out, std::ostream& err) {
    return std::make_unique<LinuxClientAgentApp>(out, err);
}

int runClientAgent(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << HELP;
            return AGENT_STOPPED;
        }
        err << "quilox-agent: unknown argument \"" << argument << "\"\n" << HELP;
        return AGENT_BAD_COMMAND_LINE;
    }
    // Before any thread starts, so every thread leaves the stop signals to the main one.
    StopSignals::block();
    int status = AGENT_START_FAILED;
    try {
        const PidFileLock lock;
        std::unique_ptr<ClientAgentApp> app = createClientAgentApp(out, err);
        status = app->run(argc, argv);
    } catch (const Poco::Exception& e) {
        writeLogLine(spdlog::level::err, Loggable::message(e, 0, 255));
        out << e.message() << "\n";
    } catch (const std::exception& e) {
        err << "Initialization Error: " << e.what() << "\n";
    } catch (...) {
        err << "Unknown Error occurred.\n";
    }
    Loggable::shutdown();
    return status;
}

}  // namespace quilox
