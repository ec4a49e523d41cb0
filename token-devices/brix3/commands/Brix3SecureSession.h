#pragma once

// Secure messaging on a context's channel: the mutual authentication that makes its session
// keys, and secure messaging switched on and off.

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>

namespace Brix3 {

Status SCSetSMState(std::uint8_t mode, DeviceContext* context);
Status SCMutualAuthenticate(const unsigned char* key, std::size_t keyLength, std::uint8_t keyReference,
                            std::uint8_t algorithm, DeviceContext* context);
Status StartSecureMessaging(std::uint8_t userType, const unsigned char* key, std::size_t keyLength,
                            std::uint8_t algorithm, DeviceContext* context, void* appContext);
Status StopSecureMessaging(DeviceContext* context);

} // namespace Brix3
