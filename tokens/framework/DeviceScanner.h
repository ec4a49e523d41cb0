#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Token.h"

namespace TokenLib {

// One kind of token that sits on devices: counts them, lists them and makes their tokens.
// The token manager drives every kind through this interface alone.
class DeviceScanner
{
public:
    // One token on the medium: its identity in the manager and its position (device index,
    // slot index or list position).
    struct Found
    {
        std::wstring identity;
        unsigned position = 0;
    };

    virtual ~DeviceScanner();

    virtual Token::Type kind() const = 0;
    // The cheap query the poll compares with its last value.
    virtual unsigned count() = 0;
    // Every token now on the medium; count is the one just queried, if any.
    virtual std::vector<Found> list(std::optional<unsigned> count) = 0;
    // A new, unopened token for what list() found.
    virtual std::unique_ptr<Token> make(const Found& found) = 0;
    // Moves a known token to its new position.
    virtual void reposition(Token& token, const Found& found);
    // Loads a PKCS#11 module for the kinds that use one; false when this kind did not load it.
    virtual bool loadModule(const std::wstring& path);
};

// A kind whose devices are not supported in this build: it never finds anything.
class NoDeviceScanner : public DeviceScanner
{
public:
    explicit NoDeviceScanner(Token::Type kind) : mKind(kind) {}

    Token::Type kind() const override { return mKind; }
    unsigned count() override { return 0; }
    std::vector<Found> list(std::optional<unsigned>) override { return {}; }
    std::unique_ptr<Token> make(const Found&) override { return nullptr; }

private:
    Token::Type mKind;
};

} // namespace TokenLib
