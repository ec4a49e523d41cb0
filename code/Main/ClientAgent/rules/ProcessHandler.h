#pragma once

#include "Config/Loggable.h"
#include "client/ClientPid.h"
#include "machine/ProcessTable.h"
#include "machine/ProgramLauncher.h"
#include "machine/ServiceStatus.h"

#include <string>

namespace quilox {

// The machine work of process rules: a program among the live processes, a service's
// state, and starting a program as the registered client's user.
class ProcessHandler : public Loggable {
public:
    ProcessHandler(const ProcessTable& table, ServiceStatus& services, ProgramLauncher& launcher,
                   const ClientPid& client);

    // Matches the last part of a process's program path, or its kernel name (also when
    // the kernel cut a longer name to 15 characters); zombies do not count.
    bool isApplicationRunning(const std::string& name) const;
    // Throws std::runtime_error "Service name is not valid" unless the name is made of
    // letters, digits, "_", "." and "-" and does not begin with "-".
    bool isServiceActive(const std::string& name) const;
    // Starts the program as the registered client's user. Throws std::runtime_error when
    // there is no live registered client or the program could not be started.
    void runApplication(const std::string& name) const;

    static bool isValidServiceName(const std::string& name);

private:
    const ProcessTable& table_;
    ServiceStatus& services_;
    ProgramLauncher& launcher_;
    const ClientPid& client_;
};

}  // namespace quilox
