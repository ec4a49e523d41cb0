#pragma once

#include <cstdint>
#include <ctime>

namespace quilox
{
namespace detail
{

// Seconds east of UTC at time t (daylight saving included), in the process's zone.
int64_t utcOffsetAt(std::time_t t);
// The same for the current moment.
int64_t currentUtcOffset();

} // namespace detail
} // namespace quilox
