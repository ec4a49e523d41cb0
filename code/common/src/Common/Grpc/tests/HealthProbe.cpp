/*
 * Makes a standard gRPC health check without generated message code, sending raw bytes through a
 * generic stub and blocking until the answer is in. The caller gets the status, and in reply,
 * which must not be null, the undecoded response bytes, or nothing if the call failed.
 */
#include "HealthProbe.h"

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/byte_buffer.h>

#include <chrono>
#include <future>
#include <vector>

grpc::Status checkHealth(const std::shared_ptr<grpc::Channel>& channel, std::string* reply) {
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    // Bounds the wait below: with no answer, the call ends after five seconds with an error
    // status.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    // Zero bytes are a valid protobuf message with every field at its default, so no particular
    // service is named.
    grpc::Slice empty;
    grpc::ByteBuffer request(&empty, 1);
    grpc::ByteBuffer response;
    std::promise<grpc::Status> done;
    stub.UnaryCall(&context, "/grpc.health.v1.Health/Check", grpc::StubOptions(), &request, &response,
                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
    // The callback and the call use locals of this function, so it must not return before the
    // status arrives.
    grpc::Status status = done.get_future().get();
    reply->clear();
    std::vector<grpc::Slice> slices;
    if (status.ok() && response.Dump(&slices).ok()) {
        for (const auto& slice : slices) {
            reply->append(reinterpret_cast<const char*>(slice.begin()), slice.size());
        }
    }
    return status;
}
