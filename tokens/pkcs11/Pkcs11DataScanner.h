#pragma once

#include "DeviceScanner.h"

namespace TokenLib {

// PKCS#11 data tokens for the token manager; identity: the hex of the 16 serial characters.
// Frees the data tokens' module when it goes.
class Pkcs11DataScanner : public DeviceScanner
{
public:
    ~Pkcs11DataScanner() override;

    Token::Type kind() const override { return Token::Pkcs11; }
    unsigned count() override;
    std::vector<Found> list(std::optional<unsigned> count) override;
    std::unique_ptr<Token> make(const Found& found) override;
    void reposition(Token& token, const Found& found) override;
    bool loadModule(const std::wstring& path) override;
};

} // namespace TokenLib
