// The "policies" log of the tunnel service, when it has been set up.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

inline std::shared_ptr<spdlog::logger> policiesLogger() {
    return spdlog::get("policies");
}

inline void logPolicies(spdlog::level::level_enum level, const std::string& text) {
    if (auto logger = policiesLogger(); logger && !text.empty()) {
        logger->log(level, text);
    }
}
