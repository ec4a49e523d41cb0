#include "rules/NotSupportedTasks.h"

#include <utility>

namespace quilox {

NotSupportedRuleException::NotSupportedRuleException(std::string ruleName)
    : ruleName_(std::move(ruleName)), message_(ruleName_ + " rule is not supported on this machine") {}

void NotSupportedTasks::execute(const HealthCheckRule&, ResultBuilder&) {
    throw NotSupportedRuleException(ruleName_);
}

}  // namespace quilox
