#pragma once

#include "Config/Loggable.h"
#include "ResultBuilder.h"
#include "Utilities/HealthCheckRule.h"

namespace quilox {

// The work of one rule category.
class AgentTasks : public Loggable {
public:
    virtual void execute(const HealthCheckRule& rule, ResultBuilder& result) = 0;
};

}  // namespace quilox
