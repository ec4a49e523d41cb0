// Arbitrary requests of the client to the agent's service: host records, the client's process
// number, health-check rules run at once, in the background and continuously, and their removal.
// Byte 0 picks the call, the rest is its serialised request. The machine is faked: a process
// table, service states and a launcher that records; the hosts file lies in a private folder.
#include "FuzzScratchDirectory.h"
#include "service/GrpcClientAgent.h"
#include "testing/AgentFakes.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

#include <grpcpp/server_context.h>

using namespace quilox;

namespace {

struct Agent {
    Agent() {
        std::ofstream(hostsPath, std::ios::trunc) << "127.0.0.1 localhost\n";
        client.setClientPid(0);
        table.entries = {{1, 'S', "/sbin/init", "init"}, {4242, 'S', "/usr/bin/backup-tool", "backup-tool"},
                         {4243, 'Z', "/usr/bin/vim", "vim"}};
        table.owners[4242] = ProcessOwner{1000, 1000};
        services.active = {"cups", "sshd.service"};
    }
    ~Agent() {
        service.joinCommandRuleWorker();
        checker.halt();
    }

    const std::string hostsPath = fuzzScratchDirectory().file("hosts");
    HostDnsStore store;
    HostsFile file{hostsPath, fuzzScratchDirectory().file("hostsBackup")};
    HostDnsHandler handler{store, file};
    HostDnsRequests requests{handler, nullptr, nullptr};
    testing::FakeProcessTable table;
    testing::FakeServiceStatus services;
    testing::FakeLauncher launcher;
    ClientPid client;
    ProcessHandler processes{table, services, launcher, client};
    // A period long enough that no round runs during a run of the fuzzer.
    ContinuousChecker checker{processes, [] { return std::make_unique<testing::FakeNotifier>(); },
                              ContinuousChecker::Hooks{}, std::chrono::hours(24)};
    GrpcClientAgent service{requests, client, processes, checker};
};

template <typename Request>
bool parse(Request& request, const std::uint8_t* data, std::size_t size) {
    return request.ParseFromArray(data, static_cast<int>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Agent* agent = new Agent();
    if (size < 1 || size > 65536) {
        return 0;
    }
    const std::uint8_t call = data[0];
    ++data;
    --size;
    google::protobuf::Empty empty;
    grpc::ServerContext context;
    switch (call % 7) {
        case 0: {
            client_agent_messages::setDnsRequest request;
            if (parse(request, data, size)) agent->service.setHostDNS(&context, &request, &empty);
            break;
        }
        case 1: {
            client_agent_messages::removeDnsRequest request;
            if (parse(request, data, size)) agent->service.removeHostDNS(&context, &request, &empty);
            break;
        }
        case 2: {
            client_agent_messages::PidRequest request;
            if (parse(request, data, size)) agent->service.setPID(&context, &request, &empty);
            // Back to no client, so the next inputs are not refused for a client gone.
            agent->client.setClientPid(0);
            break;
        }
        case 3: {
            client_agent_messages::HealthCheckRulesRequest request;
            client_agent_messages::ResultSetOfCheckRules reply;
            if (parse(request, data, size) && agent->service.ApplyCheckRules(&context, &request, &reply).ok() &&
                reply.results_size() > request.health_check_rules_size()) {
                __builtin_trap();
            }
            break;
        }
        case 4: {
            client_agent_messages::HealthCheckRulesRequest request;
            if (parse(request, data, size)) agent->service.ApplyCommandRules(&context, &request, &empty);
            agent->service.joinCommandRuleWorker();
            agent->launcher.launched.clear();
            break;
        }
        case 5: {
            client_agent_messages::HealthCheckRulesRequest request;
            if (parse(request, data, size)) agent->service.CheckRulesContinuously(&context, &request, &empty);
            break;
        }
        default: {
            client_agent_messages::RemoveContinuousCheckRequest request;
            if (parse(request, data, size)) agent->service.RemoveContinuousCheck(&context, &request, &empty);
            break;
        }
    }
    return 0;
}
