#include "Brix3Scanner.h"

#include "TokenManager.h"
#include "Utilities/TextConversions.h"
#include "status/Brix3Codes.h"

namespace TokenLib {
namespace {

// The device library tracks at most this many modules.
constexpr unsigned moduleNumbers = 128;

} // namespace

Brix3Scanner::Brix3Scanner() = default;

unsigned Brix3Scanner::count()
{
    Brix3Token::verify(mDevice.status());
    std::uint32_t count = 0;
    Brix3Token::verify(mDevice.GetModuleCount(&count));
    return count;
}

std::vector<DeviceScanner::Found> Brix3Scanner::list(std::optional<unsigned> known)
{
    const unsigned wanted = known ? *known : count();
    std::vector<Found> found;
    for (unsigned number = 0; number < moduleNumbers && found.size() < wanted; ++number) {
        const Brix3::Status opened = mDevice.OpenDevice(static_cast<std::uint8_t>(number), 0, 3, nullptr, 0, 0);
        if (opened == Brix3::kModuleMissing)
            continue;
        Brix3Token::verify(opened);
        Utilities::Binary serial;
        try {
            serial = Brix3Token::serialNumber(mDevice);
        } catch (...) {
            mDevice.CloseDevice();
            throw;
        }
        Brix3Token::verify(mDevice.CloseDevice());
        found.push_back({Utilities::to_tstring(serial.toHexString()), number});
    }
    return found;
}

std::unique_ptr<Token> Brix3Scanner::make(const Found& found)
{
    return std::make_unique<Brix3Token>(static_cast<std::uint8_t>(found.position));
}

void Brix3Scanner::reposition(Token& token, const Found& found)
{
    if (auto* brix3 = dynamic_cast<Brix3Token*>(&token))
        brix3->setNumber(static_cast<std::uint8_t>(found.position));
}

void registerBrix3Scanner()
{
    TokenManager::setScannerFactory(Token::Brix3, [] { return std::make_unique<Brix3Scanner>(); });
}

} // namespace TokenLib
