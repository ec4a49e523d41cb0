#pragma once

#include <string>

#include "Utilities/Binary.h"

namespace TokenLib {

// The serial bytes of a scanned token's identity text (hex digits). A text of odd length
// reads as if a 0 stood before it; anything but hex digits gives Poco::InvalidArgumentException.
Utilities::Binary identityToSerial(const std::wstring& identity);

} // namespace TokenLib
