#pragma once

#include <string>

#include <libp11.h>

namespace TokenLib {

// One certificate on a PKCS#11 token: the slot it was found in, the serial number of that
// token and the certificate's serial number text. The slot pointer is only valid until the
// wrapper refreshes its slots; Pkcs11Wrapper::resolve finds it again by the token serial.
struct QCertificate
{
    PKCS11_SLOT* slot = nullptr;
    std::string tokenSerial;
    std::string serial;
};

} // namespace TokenLib
