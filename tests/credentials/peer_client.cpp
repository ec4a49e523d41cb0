// Calls grpc.health.v1.Health/Check on 127.0.0.1:PORT with the suite's channel
// credentials and prints "<status code> <reply bytes in hex>".
//   credentials_peer_client PORT CA_FILE KEY_FILE CERT_FILE
#include "Grpc/SecureGrpcCredentials.h"
#include "HealthProbe.h"

#include <grpcpp/create_channel.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: credentials_peer_client PORT CA_FILE KEY_FILE CERT_FILE\n";
        return 2;
    }
    try {
        auto credentials = quilox::SecureGrpcCredentials::getClientCredentials(argv[2], argv[3], argv[4]);
        std::string reply;
        const grpc::Status status =
            checkHealth(grpc::CreateChannel(std::string("127.0.0.1:") + argv[1], credentials), &reply);
        std::cout << static_cast<int>(status.error_code()) << " ";
        for (const unsigned char c : reply) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", c);
            std::cout << hex;
        }
        std::cout << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
