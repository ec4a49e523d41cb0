#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "login/ConnectionInfo.h"

namespace quilox
{
// The order a connection tries a zone's servers in: active ones only; in sequential mode as
// stored, otherwise by weighted random draw without replacement, weight-0 servers last.
class ServerOrder
{
public:
    // Gives a uniform value in 0..total-1.
    using Draw = std::function<std::uint32_t(std::uint32_t total)>;

    static std::vector<Server> order(const ConnectionInfo& info, const Draw& draw);
    static std::uint32_t secureDraw(std::uint32_t total);
};
} // namespace quilox
