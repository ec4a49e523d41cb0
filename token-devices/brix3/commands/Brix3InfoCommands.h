#pragma once

// Command-layer functions that answer from the library itself and send nothing to the token.

#include "library/Brix3Context.h"
#include "library/Brix3Types.h"
#include "status/Brix3Codes.h"

#include <cstddef>

namespace Brix3 {

// The library's version; 4126 for a null record.
Status SCGetLibVersion(_Version* version);
// These return 0 and leave their arguments as they are.
Status SCVerifyCertificate(const unsigned char* certificate, std::size_t length, DeviceContext* context);
Status SCGetSymKeyInfo(_SymKeyCount* info, DeviceContext* context);
Status SCGetAsymKeyInfo(_AsymmetricKeyInfo* info, DeviceContext* context);
Status SCGetReaderInfo(DeviceContext* context);

} // namespace Brix3
