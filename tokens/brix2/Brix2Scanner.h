#pragma once

#include <memory>

#include "Brix.h"
#include "Brix2Environment.h"
#include "DeviceScanner.h"

namespace TokenLib {

// The token manager's view of the attached first-generation USB tokens: each module once, by
// ascending hidraw number, named by its serial number.
class Brix2Scanner : public DeviceScanner
{
public:
    Brix2Scanner();
    explicit Brix2Scanner(const Brix2::Brix2Environment& environment);

    Token::Type kind() const override { return Token::Brix2; }
    unsigned count() override;
    // Opens each module in turn on the enumeration handle and reads its serial number.
    std::vector<Found> list(std::optional<unsigned> count) override;
    std::unique_ptr<Token> make(const Found& found) override;
    void reposition(Token& token, const Found& found) override;

private:
    Brix2::Brix2Environment mEnvironment;
    Brix mDevice;
};

// Plugs the Brix2 scanner into the token manager; call before its first instance().
void registerBrix2Scanner();
void registerBrix2Scanner(const Brix2::Brix2Environment& environment);

} // namespace TokenLib
