#pragma once

#include <string>

namespace quilox {

// One host record sent by the server.
struct DNS {
    std::string name;
    std::string ip;

    DNS() = default;
    DNS(std::string name, std::string ip) : name(std::move(name)), ip(std::move(ip)) {}

    std::string toString() const;
};

} // namespace quilox
