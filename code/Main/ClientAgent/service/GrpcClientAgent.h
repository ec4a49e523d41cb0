#pragma once

#include "Config/Loggable.h"
#include "client/ClientPid.h"
#include "client_agent.grpc.pb.h"
#include "hosts/HostDnsRequests.h"
#include "rules/ProcessHandler.h"
#include "watch/ContinuousChecker.h"

#include <grpcpp/health_check_service_interface.h>

#include <mutex>
#include <thread>

namespace quilox {

// The agent's ClientAgent service. update, setInterfaceDNS, removeInterfaceDNS and
// checkLastStatusOfApplyDNS keep the generated UNIMPLEMENTED answer.
class GrpcClientAgent : public Loggable, public client_agent_messages::ClientAgent::Service {
public:
    GrpcClientAgent(HostDnsRequests& hosts, ClientPid& client, const ProcessHandler& processes,
                    ContinuousChecker& checker);
    // Waits for a background command-rule run.
    ~GrpcClientAgent() override;

    grpc::Status setHostDNS(grpc::ServerContext* context, const client_agent_messages::setDnsRequest* request,
                            google::protobuf::Empty* reply) override;
    grpc::Status removeHostDNS(grpc::ServerContext* context, const client_agent_messages::removeDnsRequest* request,
                               google::protobuf::Empty* reply) override;
    grpc::Status setPID(grpc::ServerContext* context, const client_agent_messages::PidRequest* request,
                        google::protobuf::Empty* reply) override;
    grpc::Status ApplyCheckRules(grpc::ServerContext* context,
                                 const client_agent_messages::HealthCheckRulesRequest* request,
                                 client_agent_messages::ResultSetOfCheckRules* reply) override;
    grpc::Status ApplyCommandRules(grpc::ServerContext* context,
                                   const client_agent_messages::HealthCheckRulesRequest* request,
                                   google::protobuf::Empty* reply) override;
    grpc::Status CheckRulesContinuously(grpc::ServerContext* context,
                                        const client_agent_messages::HealthCheckRulesRequest* request,
                                        google::protobuf::Empty* reply) override;
    grpc::Status RemoveContinuousCheck(grpc::ServerContext* context,
                                       const client_agent_messages::RemoveContinuousCheckRequest* request,
                                       google::protobuf::Empty* reply) override;

    // Waits for the background command-rule run, if any.
    void joinCommandRuleWorker();
    // Keeps the server's health service (not owned) and marks this service serving.
    void setHealthCheckService(grpc::HealthCheckServiceInterface* health);

private:
    HostDnsRequests& hosts_;
    ClientPid& client_;
    const ProcessHandler& processes_;
    ContinuousChecker& checker_;
    std::mutex workerMutex_;
    std::thread commandRuleWorker;
    grpc::HealthCheckServiceInterface* healthCheckService = nullptr;
};

}  // namespace quilox
