/*
 * Prepares OpenSSL and the token scanners, then hands the arguments and the client's links to
 * runQuiloxClient(). A failure in the preparation ends the program with status 1 before it can go
 * to the background.
 */
#include <exception>
#include <iostream>
#include <memory>

#include <google/protobuf/stubs/common.h>

#include "Brix2Scanner.h"
#include "Brix3Scanner.h"
#include "app/ClientLinks.h"
#include "Crypto/OpenSSLProviders.h"
#include "app/Launcher.h"
#include "Pkcs11Scanners.h"

int main(int argc, char** argv)
{
    // Aborts if the protobuf headers and library do not match.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    try
    {
        Crypto::loadOpenSSLProviders();
        // The token kinds the client reads, before the token manager's first instance.
        TokenLib::registerBrix2Scanner();
        TokenLib::registerBrix3Scanner();
        TokenLib::registerPkcs11Scanners();
    }
    catch (const std::exception& e)
    {
        std::cerr << "quilox-client: " << e.what() << std::endl;
        return 1;
    }
    return quilox::runQuiloxClient(argc, argv, std::cout, std::cerr, std::make_shared<quilox::ClientLinks>());
}
