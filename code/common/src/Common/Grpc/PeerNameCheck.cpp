/*
 * Admits or refuses each gRPC call by the common name in the peer's certificate. install attaches
 * a check to the server credentials; gRPC then calls Process with the connection's context, and
 * Process leaves the decision to allows. The name list does not change after construction, so
 * concurrent calls can read it without a lock.
 */
#include "Grpc/PeerNameCheck.h"

#include <algorithm>
#include <utility>

namespace quilox {
namespace {
// Property under which gRPC's TLS transport stores the peer certificate's subject CN.
constexpr char COMMON_NAME_PROPERTY[] = "x509_common_name";
}  // namespace

PeerNameCheck::PeerNameCheck(std::vector<std::string> allowedNames) : allowedNames_(std::move(allowedNames)) {}

bool PeerNameCheck::IsBlocking() const {
    // gRPC then runs Process inline instead of on a thread pool, which suits it only while the
    // check does not wait on anything.
    return false;
}

bool PeerNameCheck::allows(const grpc::AuthContext& context) const {
    if (!context.IsPeerAuthenticated()) {
        return false;
    }
    const auto names = context.FindPropertyValues(COMMON_NAME_PROPERTY);
    // No name or several names both mean refusal, so there is never a choice of which one to
    // compare.
    if (names.size() != 1) {
        return false;
    }
    // Built with the explicit size, so a name containing a zero byte stays whole and cannot match
    // as its shorter prefix.
    const std::string peerName(names.front().data(), names.front().size());
    return std::find(allowedNames_.begin(), allowedNames_.end(), peerName) != allowedNames_.end();
}

grpc::Status PeerNameCheck::Process(const InputMetadata&, grpc::AuthContext* context, OutputMetadata*,
                                    OutputMetadata*) {
    if (context == nullptr || !allows(*context)) {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "Peer certificate name is not allowed.");
    }
    return grpc::Status::OK;
}

std::shared_ptr<grpc::ServerCredentials> PeerNameCheck::install(std::shared_ptr<grpc::ServerCredentials> credentials,
                                                                std::vector<std::string> allowedNames) {
    credentials->SetAuthMetadataProcessor(std::make_shared<PeerNameCheck>(std::move(allowedNames)));
    return credentials;
}

}  // namespace quilox
