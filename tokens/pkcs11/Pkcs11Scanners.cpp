/*
 * Gives the token manager one factory for each of two token types; a scanner is built when its
 * factory runs.
 */
#include "Pkcs11Scanners.h"

#include "CertificateScanner.h"
#include "Pkcs11DataScanner.h"
#include "TokenManager.h"

namespace TokenLib {

void registerPkcs11Scanners()
{
    TokenManager::setScannerFactory(Token::Pkcs11, [] { return std::make_unique<Pkcs11DataScanner>(); });
    TokenManager::setScannerFactory(Token::Certificate, [] { return std::make_unique<CertificateScanner>(); });
}

} // namespace TokenLib
