/*
 * Builds a loopback server's credentials in two layers. TLS comes first, from the service's own
 * key and certificate and the shared CA, and proves that the CA signed the caller's certificate.
 * The name check installed on top then narrows this to the callers configured for that service.
 */
#include "Grpc/LoopbackServerCredentials.h"

#include "Config/FilesPathHandler.h"
#include "Grpc/PeerNameCheck.h"
#include "Grpc/SecureGrpcCredentials.h"

namespace quilox {

std::shared_ptr<grpc::ServerCredentials> LoopbackServerCredentials::create(LoopbackService service,
                                                                           const ConfigFile& config) {
    std::string key;
    std::string certificate;
    // A service without a case would leave both paths empty; an empty path cannot be opened, so
    // create would throw instead of returning credentials.
    switch (service) {
        case LoopbackService::PraxC:
            key = FilesPathHandler::getPraxReceiveKeyFilePath();
            certificate = FilesPathHandler::getPraxReceiveCertificateFilePath();
            break;
        case LoopbackService::ClientAgent:
            key = FilesPathHandler::getClientAgentReceiveKeyFilePath();
            certificate = FilesPathHandler::getClientAgentReceiveCertificateFilePath();
            break;
        case LoopbackService::Client:
            key = FilesPathHandler::getClientReceiveKeyFilePath();
            certificate = FilesPathHandler::getClientReceiveCertificateFilePath();
            break;
    }
    // Files and names are read during this call, so later changes to them count only after another
    // create.
    return PeerNameCheck::install(
        SecureGrpcCredentials::getServerCredentials(FilesPathHandler::getCaCertificateFilePath(), key, certificate),
        LoopbackPeerSettings::allowedNames(config, service));
}

}  // namespace quilox
