#pragma once

#include "Config/Loggable.h"
#include "Utilities/HealthCheckRule.h"
#include "rules/ResultBuilder.h"

namespace quilox {

// The work of one rule category.
class AgentTasks : public Loggable {
public:
    virtual void execute(const HealthCheckRule& rule, ResultBuilder& result) = 0;
};

}  // namespace quilox
