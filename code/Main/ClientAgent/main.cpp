#include "Crypto/OpenSSLProviders.h"
#include "service/ClientAgentApp.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        Crypto::loadOpenSSLProviders();
    } catch (const std::exception& e) {
        std::cerr << "Initialization Error: " << e.what() << "\n";
        return quilox::AGENT_START_FAILED;
    }
    return quilox::runClientAgent(argc, argv);
}
