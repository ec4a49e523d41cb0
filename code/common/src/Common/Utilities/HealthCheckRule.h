/*
 * Carries one health-check rule as plain values; a default-constructed rule has zero in its
 * numeric fields and empty parameters.
 */
#pragma once

#include <cstdint>
#include <string>

namespace quilox {

// One rule of the server's health-check list.
struct HealthCheckRule {
    uint32_t id = 0;
    uint8_t category = 0;
    uint8_t action = 0;
    std::string parameters;
    uint8_t type = 0;

    HealthCheckRule() = default;
    // The string is taken by value and moved in, so passing a temporary costs no copy.
    HealthCheckRule(uint32_t id, uint8_t category, uint8_t action, std::string parameters,
                    uint8_t type)
        : id(id), category(category), action(action), parameters(std::move(parameters)), type(type)
    {
    }
};

} // namespace quilox
