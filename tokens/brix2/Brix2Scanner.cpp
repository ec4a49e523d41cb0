#include "Brix2Scanner.h"

#include <Poco/Exception.h>

#include "Brix2Token.h"
#include "TokenManager.h"
#include "Utilities/TextConversions.h"

namespace TokenLib {
namespace {

// Positions travel as one byte through the token.
constexpr std::size_t maxModules = 256;

} // namespace

Brix2Scanner::Brix2Scanner() : Brix2Scanner(Brix2::Brix2Environment{}) {}

Brix2Scanner::Brix2Scanner(const Brix2::Brix2Environment& environment)
    : mEnvironment(environment), mDevice(1, environment)
{
}

unsigned Brix2Scanner::count()
{
    const int count = mDevice.GetModuleCount();
    return count < 0 ? 0u : static_cast<unsigned>(count);
}

std::vector<DeviceScanner::Found> Brix2Scanner::list(std::optional<unsigned>)
{
    // The numbers themselves, not the count: a module is opened by its number, so each is read once.
    const std::vector<int> numbers = mDevice.GetModuleNumbers();
    std::vector<Found> found;
    for (std::size_t position = 0; position < numbers.size() && position < maxModules; ++position) {
        Brix2Token::verify(mDevice.OpenDeviceNumber(numbers[position]));
        Utilities::Binary serial;
        try {
            serial = Brix2Token::serialNumber(mDevice);
        } catch (...) {
            mDevice.CloseDevice();
            throw;
        }
        Brix2Token::verify(mDevice.CloseDevice());
        found.push_back({Utilities::to_tstring(serial.toHexString()), static_cast<unsigned>(position)});
    }
    return found;
}

std::unique_ptr<Token> Brix2Scanner::make(const Found& found)
{
    return std::make_unique<Brix2Token>(static_cast<std::uint8_t>(found.position), mEnvironment);
}

void Brix2Scanner::reposition(Token& token, const Found& found)
{
    if (auto* brix2 = dynamic_cast<Brix2Token*>(&token))
        brix2->setIndex(static_cast<std::uint8_t>(found.position));
}

void registerBrix2Scanner()
{
    registerBrix2Scanner(Brix2::Brix2Environment{});
}

void registerBrix2Scanner(const Brix2::Brix2Environment& environment)
{
    TokenManager::setScannerFactory(Token::Brix2,
                                    [environment] { return std::make_unique<Brix2Scanner>(environment); });
}

} // namespace TokenLib
