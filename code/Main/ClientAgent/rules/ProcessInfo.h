#pragma once

#include <cstdint>
#include <string>

namespace quilox {

// One process rule as it is checked: what it expects, of which program or service.
struct ProcessInfo {
    enum class Expectation : std::uint8_t { None = 0, MustNotRun = 1, MustRun = 2 };

    Expectation expectation = Expectation::None;
    std::string name;  // UTF-8
    std::string type;  // "0" a program, anything else a service
    std::uint8_t action = 0;

    // Actions 2 and 3 expect the process running, 4 and 5 not running.
    static Expectation expectationOf(std::uint8_t action);
    bool isApplication() const { return type == "0"; }
    // Whether the state found meets the expectation; a rule without one always does.
    bool matched(bool running) const;
};

}  // namespace quilox
