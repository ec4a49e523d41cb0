#include "Crypto/OpenSSLProviders.h"
#include "CredwrightApp.h"
#include "ConsoleOutput.h"

#include <exception>

int main(int argc, char** argv) {
    try {
        Crypto::loadOpenSSLProviders();
    } catch (const std::exception& e) {
        credwright::printErrorMessage(e.what());
        return credwright::CREDWRIGHT_FAILED;
    }
    return credwright::runCredwright(argc, argv);
}
