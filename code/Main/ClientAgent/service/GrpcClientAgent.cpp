#include "service/GrpcClientAgent.h"

#include "Protocol/LoopbackEndpoint.h"
#include "rules/HealthCheckRuleExecutor.h"

#include <exception>
#include <stdexcept>

namespace quilox {
namespace {

std::string zoneText(std::uint32_t zone, std::uint64_t shift) {
    return std::to_string(std::uint64_t(zone) + shift);
}

}  // namespace

GrpcClientAgent::GrpcClientAgent(HostDnsRequests& hosts, ClientPid& client, const ProcessHandler& processes,
                                 ContinuousChecker& checker)
    : hosts_(hosts), client_(client), processes_(processes), checker_(checker) {}

GrpcClientAgent::~GrpcClientAgent() {
    joinCommandRuleWorker();
}

void GrpcClientAgent::joinCommandRuleWorker() {
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (commandRuleWorker.joinable()) {
        commandRuleWorker.join();
    }
}

void GrpcClientAgent::setHealthCheckService(grpc::HealthCheckServiceInterface* health) {
    healthCheckService = health;
    if (healthCheckService != nullptr) {
        healthCheckService->SetServingStatus(LoopbackEndpoint::serviceName(LoopbackService::ClientAgent), true);
    }
}

grpc::Status GrpcClientAgent::setHostDNS(grpc::ServerContext*, const client_agent_messages::setDnsRequest* request,
                                         google::protobuf::Empty*) {
    const std::uint32_t zone = request->zone_number();
    try {
        hosts_.applyHostDns(*request);
    } catch (const std::invalid_argument& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to set Host DNS: ") + e.what());
        return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, e.what());
    } catch (const std::runtime_error& e) {
        writeLogLine(spdlog::level::err, "Failed to apply Host DNS for zone " + zoneText(zone, 1) + ": " + e.what());
        return grpc::Status(grpc::StatusCode::CANCELLED, "Failed to apply Host DNS for zone " + zoneText(zone, 0) + ": ");
    } catch (const std::exception& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to set Host DNS: ") + e.what());
        return grpc::Status(grpc::StatusCode::INTERNAL, "Failed to set Host DNS.");
    }
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::removeHostDNS(grpc::ServerContext*,
                                            const client_agent_messages::removeDnsRequest* request,
                                            google::protobuf::Empty*) {
    const std::uint32_t zone = request->zone_number();
    try {
        hosts_.removeHostDns(*request);
    } catch (const std::invalid_argument& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to remove Host DNS: ") + e.what());
        return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, e.what());
    } catch (const std::runtime_error& e) {
        writeLogLine(spdlog::level::err, "Failed to remove Host DNS for zone " + zoneText(zone, 0) + ": " + e.what());
        return grpc::Status(grpc::StatusCode::CANCELLED,
                            "Failed to remove Host DNS for zone " + zoneText(zone, 1) + ": ");
    } catch (const std::exception& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to remove Host DNS: ") + e.what());
        return grpc::Status(grpc::StatusCode::INTERNAL, "Failed to remove Host DNS.");
    }
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::setPID(grpc::ServerContext*, const client_agent_messages::PidRequest* request,
                                     google::protobuf::Empty*) {
    client_.setClientPid(request->pid());
    if (!ClientPid::isUsable(request->pid())) {
        writeLogLine(spdlog::level::warn, "The client registered process id " + std::to_string(request->pid()) +
                                   ", which names no process of its own; no program is started for it.");
    }
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::ApplyCheckRules(grpc::ServerContext* context,
                                              const client_agent_messages::HealthCheckRulesRequest* request,
                                              client_agent_messages::ResultSetOfCheckRules* reply) {
    HealthCheckRuleExecutor executor(processes_, *request);
    const bool done =
        executor.applyCheckRules(*reply, [context] { return context->IsCancelled(); }, request->zone_number());
    if (!done) {
        writeLogLine(spdlog::level::err, std::string("Failed to apply check rules: Client cancelled or deadline exceeded"));
        return grpc::Status(grpc::StatusCode::CANCELLED, "");
    }
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::ApplyCommandRules(grpc::ServerContext*,
                                                const client_agent_messages::HealthCheckRulesRequest* request,
                                                google::protobuf::Empty*) {
    client_agent_messages::HealthCheckRulesRequest copy = *request;
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (commandRuleWorker.joinable()) {
        commandRuleWorker.join();
    }
    try {
        commandRuleWorker = std::thread([this, copy = std::move(copy)] {
            HealthCheckRuleExecutor executor(processes_, copy);
            executor.applyCommandRules(copy.zone_number());
        });
    } catch (const std::system_error& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to apply command rules: ") + e.what());
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "Failed to start the command rules.");
    }
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::CheckRulesContinuously(grpc::ServerContext*,
                                                     const client_agent_messages::HealthCheckRulesRequest* request,
                                                     google::protobuf::Empty*) {
    try {
        checker_.addRules(*request);
    } catch (const std::exception& e) {
        writeLogLine(spdlog::level::err, std::string("Failed to check rules continuously: ") + e.what());
        return grpc::Status(grpc::StatusCode::CANCELLED, std::string("Failed to check rules continuously: ") + e.what());
    }
    checker_.start();
    return grpc::Status::OK;
}

grpc::Status GrpcClientAgent::RemoveContinuousCheck(grpc::ServerContext*,
                                                    const client_agent_messages::RemoveContinuousCheckRequest* request,
                                                    google::protobuf::Empty*) {
    checker_.removeZone(request->zone_number());
    return grpc::Status::OK;
}

}  // namespace quilox
