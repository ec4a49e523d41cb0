#pragma once

#include "Config/ConfigFile.h"
#include "Config/Loggable.h"
#include "Utilities/NonCopyable.h"

#include <iostream>
#include <memory>

namespace quilox {

// Exit statuses of the agent.
enum AgentExitStatus : int {
    AGENT_STOPPED = 0,         // stopped by SIGTERM or SIGINT, or --help
    AGENT_START_FAILED = 1,    // another instance, PID file, credentials, port
    AGENT_BAD_COMMAND_LINE = 2,
};

// The agent application: configuration, logging, banner and the gRPC server.
class ClientAgentApp : public Utilities::NonCopyable, public Loggable {
public:
    ClientAgentApp(std::ostream& out, std::ostream& err);
    ~ClientAgentApp() override = default;
    // Serves until a stop signal; returns the exit status.
    virtual int run(int argc, const char* const* argv) = 0;

protected:
    ConfigFile config_;
    std::ostream& out_;
    std::ostream& err_;
};

class LinuxClientAgentApp : public ClientAgentApp {
public:
    using ClientAgentApp::ClientAgentApp;
    int run(int argc, const char* const* argv) override;

private:
    int startGrpcServer();
};

std::unique_ptr<ClientAgentApp> createClientAgentApp(std::ostream& out, std::ostream& err);

// The whole program: command line, single-instance lock, application.
int runClientAgent(int argc, const char* const* argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

}  // namespace quilox
