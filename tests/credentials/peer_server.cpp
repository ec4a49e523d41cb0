// Serves the standard health service with one loopback service's fixed credentials
// and peer-name check, the way the suite's servers do.
//   credentials_peer_server PraxC|ClientAgent|Client OPTION_FILE
// Prints "PORT <n>" once listening on 127.0.0.1 and stops when standard input closes.
#include "Config/ConfigFile.h"
#include "Grpc/LoopbackServerCredentials.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/health_check_service_interface.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <exception>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
    const std::map<std::string, quilox::LoopbackService> services = {
        {"PraxC", quilox::LoopbackService::PraxC},
        {"ClientAgent", quilox::LoopbackService::ClientAgent},
        {"Client", quilox::LoopbackService::Client},
    };
    // Unknown names are turned away here, so services.at() below cannot throw.
    if (argc != 3 || services.count(argv[1]) == 0) {
        std::cerr << "usage: credentials_peer_server PraxC|ClientAgent|Client OPTION_FILE\n";
        return 2;
    }
    try {
        const std::string path = argv[2];
        // Each byte becomes one wide character, so the path is expected to be ASCII.
        quilox::ConfigFile config(std::wstring(path.begin(), path.end()));
        // Has to come before BuildAndStart, which adds the health service.
        grpc::EnableDefaultHealthCheckService(true);
        // Answers methods that no service handles. The server refers to it, so it is declared
        // first and destroyed last.
        grpc::CallbackGenericService unknownMethods;
        grpc::ServerBuilder builder;
        int port = 0;
        // Port 0 lets the system choose; the number is stored in port when the server starts and
        // stays 0 if binding failed.
        builder.AddListeningPort("127.0.0.1:0", quilox::LoopbackServerCredentials::create(services.at(argv[1]), config),
                                 &port);
        builder.RegisterCallbackGenericService(&unknownMethods);
        auto server = builder.BuildAndStart();
        if (!server || port == 0) {
            std::cerr << "server did not start\n";
            return 1;
        }
        // std::endl flushes, so a parent reading through a pipe gets the port at once.
        std::cout << "PORT " << port << std::endl;
        std::string line;
        // Blocks until end of input; the lines themselves are ignored.
        while (std::getline(std::cin, line)) {
        }
        server->Shutdown();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
