#pragma once

#include <memory>

#include "Brix3Token.h"
#include "DeviceScanner.h"
#include "device/CBrix.h"

namespace TokenLib {

// The token manager's view of the attached second-generation USB tokens: each module once,
// by its number in the device library, named by its serial number. Holds the manager's
// enumeration handle, which keeps the device library initialised.
class Brix3Scanner : public DeviceScanner
{
public:
    Brix3Scanner();

    Token::Type kind() const override { return Token::Brix3; }
    unsigned count() override;
    // Opens each module in turn on the enumeration handle and reads its serial number.
    std::vector<Found> list(std::optional<unsigned> count) override;
    std::unique_ptr<Token> make(const Found& found) override;
    void reposition(Token& token, const Found& found) override;

private:
    Brix3::CBrix mDevice;
};

// Plugs the Brix3 scanner into the token manager; call before its first instance(). The
// device library's environment (Brix3::SetEnvironment) applies when the scanner is made.
void registerBrix3Scanner();

} // namespace TokenLib
