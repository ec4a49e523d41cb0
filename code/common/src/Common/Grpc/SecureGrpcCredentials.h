#pragma once

#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>

#include <memory>
#include <string>

namespace quilox {

// Mutual-TLS credentials for the loopback gRPC links, built from PEM files.
// Every operation takes the CA certificate file, this side's private-key file and
// this side's certificate (chain) file, in that order.
class SecureGrpcCredentials {
public:
    // Channel credentials: the server is verified against the CA and this side's
    // certificate is presented.
    static std::shared_ptr<grpc::ChannelCredentials> getClientCredentials(const std::string& caFile,
                                                                          const std::string& keyFile,
                                                                          const std::string& certFile);

    // Server credentials that request, require and verify a client certificate
    // signed by the CA.
    static std::shared_ptr<grpc::ServerCredentials> getServerCredentials(const std::string& caFile,
                                                                         const std::string& keyFile,
                                                                         const std::string& certFile);

private:
    struct PemFiles;
    // Reads the three files in order; a failure is re-raised with the prefix.
    static PemFiles readPemFiles(const std::string& caFile, const std::string& keyFile, const std::string& certFile,
                                 const char* errorPrefix);
    static std::string readWholeFile(const std::string& path);
};

}  // namespace quilox
