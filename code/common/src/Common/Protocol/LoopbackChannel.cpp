#include "Protocol/LoopbackChannel.h"

#include "Config/FilesPathHandler.h"
#include "Grpc/SecureGrpcCredentials.h"
#include "Protocol/LoopbackEndpoint.h"

#include <grpcpp/create_channel.h>

namespace quilox {

std::shared_ptr<grpc::ChannelCredentials> LoopbackChannel::credentialsFor(LoopbackService service) {
    const std::string ca = FilesPathHandler::getCaCertificateFilePath();
    if (service == LoopbackService::PraxC) {
        return SecureGrpcCredentials::getClientCredentials(ca, FilesPathHandler::getPraxSendKeyFilePath(),
                                                           FilesPathHandler::getPraxSendCertificateFilePath());
    }
    return SecureGrpcCredentials::getClientCredentials(ca, FilesPathHandler::getClientSendKeyFilePath(),
                                                       FilesPathHandler::getClientSendCertificateFilePath());
}

std::shared_ptr<grpc::Channel> LoopbackChannel::create(LoopbackService service) {
    return create(service, credentialsFor(service));
}

std::shared_ptr<grpc::Channel> LoopbackChannel::create(LoopbackService service,
                                                       const std::shared_ptr<grpc::ChannelCredentials>& credentials) {
    return grpc::CreateChannel(LoopbackEndpoint::address(service), credentials);
}

}  // namespace quilox
