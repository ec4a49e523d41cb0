#pragma once

#include "client/ClientNotifier.h"
#include "client/ClientPid.h"
#include "hosts/HostDnsHandler.h"
#include "hosts/HostDnsRequests.h"
#include "machine/ForkExecLauncher.h"
#include "machine/ProcProcessTable.h"
#include "machine/SystemctlServiceStatus.h"
#include "rules/ProcessHandler.h"
#include "service/GrpcClientAgent.h"
#include "watch/ClientThreadManager.h"
#include "watch/ContinuousChecker.h"

namespace quilox {

// Everything the agent's service works with, on the machine's own files, processes
// and services, wired together: the host records, the process checks, the continuous
// checker and the client watcher, and the gRPC service over them.
class Agent {
public:
    Agent();
    // Ends the background work: the command-rule run, the checker, the watcher.
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    GrpcClientAgent& service() { return service_; }

    // The agent's stop once its server has ended: the background work ends and the zones'
    // host records leave /etc/hosts (the records found there before stay).
    void stop();

private:
    HostDnsStore store_;
    HostsFile hostsFile_;
    HostDnsHandler hostHandler_;
    ClientPid client_;
    ProcProcessTable processTable_;
    SystemctlServiceStatus services_;
    ForkExecLauncher launcher_;
    ProcessHandler processes_;
    ContinuousChecker checker_;
    ClientThreadManager watcher_;
    HostDnsRequests hostRequests_;
    GrpcClientAgent service_;
};

}  // namespace quilox
