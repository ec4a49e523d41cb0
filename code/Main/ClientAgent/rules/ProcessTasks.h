#pragma once

#include "rules/AgentTasks.h"
#include "rules/ProcessHandler.h"
#include "rules/ProcessInfo.h"

namespace quilox {

// Process rules (category 5): a program or service that must, or must not, be running,
// or a program to start (action 6). Parameters "type" ("0" a program, anything else a
// service) and "name".
class ProcessTasks : public AgentTasks {
public:
    explicit ProcessTasks(const ProcessHandler& handler) : handler_(handler) {}
    void execute(const HealthCheckRule& rule, ResultBuilder& result) override;

private:
    const ProcessHandler& handler_;
};

}  // namespace quilox
