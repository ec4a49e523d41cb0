// Serves the three loopback services from their generated bases only (every method
// UNIMPLEMENTED) as the programs start them: fixed credential files, fixed ports and
// the option file's settings. Prints "ready" once all listen and stops when its
// standard input closes. Binds the machine's ports: runs only inside the sandbox.
#include "Config/ConfigFile.h"
#include "Config/FilesPathHandler.h"
#include "Protocol/LoopbackServerBuilder.h"

#include "client.grpc.pb.h"
#include "client_agent.grpc.pb.h"
#include "prax_c.grpc.pb.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

int main() {
    const char* sandbox = std::getenv("QUILOX_SANDBOX");
    if (sandbox == nullptr || std::strcmp(sandbox, "1") != 0) {
        std::cerr << "runs only inside the test sandbox (QUILOX_SANDBOX=1)\n";
        return 77;
    }
    try {
        const std::string path = FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client);
        quilox::ConfigFile config(std::wstring(path.begin(), path.end()));
        quilox::prax_c_messages::PraxC::Service prax;
        quilox::client_agent_messages::ClientAgent::Service agent;
        quilox::client_messages::Client::Service client;
        auto praxServer = quilox::LoopbackServerBuilder::start(quilox::LoopbackService::PraxC, &prax, config);
        auto agentServer = quilox::LoopbackServerBuilder::start(quilox::LoopbackService::ClientAgent, &agent, config);
        auto clientServer = quilox::LoopbackServerBuilder::start(quilox::LoopbackService::Client, &client, config);
        std::cout << "ready" << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
        clientServer->Shutdown();
        agentServer->Shutdown();
        praxServer->Shutdown();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
