#pragma once

// A context's opening of a module on the basic channel, and its closing, which logs out and
// closes the context's logical channel first.

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstdint>

namespace Brix3 {

Status SCOpenDevice(std::uint8_t moduleIndex, DeviceContext* context);
Status SCCloseDevice(DeviceContext* context);

} // namespace Brix3
