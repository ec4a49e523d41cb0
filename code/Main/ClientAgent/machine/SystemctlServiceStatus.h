#pragma once

#include "machine/ServiceStatus.h"

namespace quilox {

// Asks "systemctl is-active -- NAME" from an argument vector, standard error to
// /dev/null; active when the first output line is "active".
class SystemctlServiceStatus : public ServiceStatus {
public:
    explicit SystemctlServiceStatus(std::string program = "/bin/systemctl");
    bool isActive(const std::string& name) override;

private:
    std::string program_;
};

}  // namespace quilox
