#pragma once

#include "rules/AgentTasks.h"

namespace quilox {

// A category the agent does not know: reported as not executed.
class UnknownTasks : public AgentTasks {
public:
    void execute(const HealthCheckRule& rule, ResultBuilder& result) override;
};

}  // namespace quilox
