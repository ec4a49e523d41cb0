#include <exception>
#include <iostream>

#include <google/protobuf/stubs/common.h>

#include "Crypto/OpenSSLProviders.h"
#include "Launcher.h"

int main(int argc, char** argv)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    try
    {
        Crypto::loadOpenSSLProviders();
    }
    catch (const std::exception& e)
    {
        std::cerr << "quilox-client: " << e.what() << std::endl;
        return 1;
    }
    return quilox::runQuiloxClient(argc, argv, std::cout, std::cerr);
}
