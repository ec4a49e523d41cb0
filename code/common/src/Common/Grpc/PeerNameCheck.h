#pragma once

#include <grpcpp/security/auth_context.h>
#include <grpcpp/security/auth_metadata_processor.h>
#include <grpcpp/security/server_credentials.h>

#include <memory>
#include <string>
#include <vector>

namespace quilox {

// Refuses every call whose peer did not present a verified certificate with one of
// the allowed common names. Installed on a server's credentials, so it runs before
// any handler, the health service included.
class PeerNameCheck final : public grpc::AuthMetadataProcessor {
public:
    explicit PeerNameCheck(std::vector<std::string> allowedNames);

    bool IsBlocking() const override;
    grpc::Status Process(const InputMetadata& authMetadata, grpc::AuthContext* context,
                         OutputMetadata* consumedAuthMetadata, OutputMetadata* responseMetadata) override;

    // True when the connection's peer is authenticated and its certificate's
    // common name is exactly one of the allowed names.
    bool allows(const grpc::AuthContext& context) const;

    // Installs a check for the given names on the credentials and returns them.
    static std::shared_ptr<grpc::ServerCredentials> install(std::shared_ptr<grpc::ServerCredentials> credentials,
                                                            std::vector<std::string> allowedNames);

private:
    std::vector<std::string> allowedNames_;
};

}  // namespace quilox
