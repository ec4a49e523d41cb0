#include "rules/UnknownTasks.h"

namespace quilox {

void UnknownTasks::execute(const HealthCheckRule& rule, ResultBuilder& result) {
    result.setExecuted(false);
    const std::string text = Loggable::format("An unknown task was received: [%s, %s].", rule.id,
                                              static_cast<unsigned>(rule.category));
    result.setMessages({text, "", "", ""});
    writeLogLine(spdlog::level::err, text);
}

}  // namespace quilox
