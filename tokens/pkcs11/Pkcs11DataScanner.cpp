/*
 * Presents the PKCS#11 data tokens to the token manager through static calls of PKCS11Token, so
 * the loaded module is shared state of the process and not of one scanner. A scan needs loadModule
 * first: list answers an empty result without a library, then reads one serial per index and turns
 * it into an identity that make converts back.
 */
#include "Pkcs11DataScanner.h"

#include "Config/Loggable.h"
#include "PKCS11Token.h"
#include "TokenExceptions.h"
#include "TokenIdentity.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {

Pkcs11DataScanner::~Pkcs11DataScanner() { PKCS11Token::freeLibrary(); }

unsigned Pkcs11DataScanner::count()
{
    std::uint8_t count = 0;
    PKCS11Token::verify(PKCS11Token::getModuleCount(count));
    return count;
}

std::vector<DeviceScanner::Found> Pkcs11DataScanner::list(std::optional<unsigned> known)
{
    std::vector<Found> found;
    // Asked first because count() throws when the module reports an error, and that call stands
    // outside the try below.
    if (!PKCS11Token::isLibraryLoaded())
        return found;
    const unsigned count = known ? *known : this->count();
    for (unsigned index = 0; index < count; ++index) {
        // A token that stops answering between the count and its serial hides no other.
        try {
            const Utilities::Binary serial = PKCS11Token::serialNumber(static_cast<std::uint8_t>(index));
            // The index is stored because a skipped token leaves a gap: if index 1 of three fails,
            // the entries hold positions 0 and 2.
            found.push_back({Utilities::from_utf8(serial.toHexString()), index});
        } catch (const TokenException& error) {
            quilox::Loggable::printLogInFile(spdlog::level::warn, "PKCS#11 token at slot index " +
                                                                      std::to_string(index) +
                                                                      " not read: " + error.displayText());
        }
    }
    return found;
}

std::unique_ptr<Token> Pkcs11DataScanner::make(const Found& found)
{
    return std::make_unique<PKCS11Token>(static_cast<std::uint8_t>(found.position), identityToSerial(found.identity));
}

void Pkcs11DataScanner::reposition(Token& token, const Found& found)
{
    // A token of another class is left as it is.
    if (auto* data = dynamic_cast<PKCS11Token*>(&token))
        data->setIndex(static_cast<std::uint8_t>(found.position));
}

bool Pkcs11DataScanner::loadModule(const std::wstring& path)
{
    try {
        PKCS11Token::loadLibrary(path);
        return true;
    } catch (const std::exception& error) {
        quilox::Loggable::printLogInFile(spdlog::level::warn,
                                         std::string("PKCS#11 module not loaded for data tokens: ") + error.what());
        return false;
    }
}

} // namespace TokenLib
