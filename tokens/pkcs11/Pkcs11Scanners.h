#pragma once

namespace TokenLib {

// Plugs the PKCS#11 data tokens and the certificate tokens into the token manager; call it
// before the manager's first instance().
void registerPkcs11Scanners();

} // namespace TokenLib
