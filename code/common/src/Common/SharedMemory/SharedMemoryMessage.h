#pragma once

#include <cstdint>
#include <utility>

#include "Utilities/Binary.h"

namespace quilox
{
// One queued message: the caller's type and its payload.
using SharedMemoryMessage = std::pair<std::uint16_t, Utilities::Binary>;
} // namespace quilox
