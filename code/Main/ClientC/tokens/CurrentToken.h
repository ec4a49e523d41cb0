#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace quilox
{
// The client's current token as the login uses it. The client token manager fills it in;
// tests give a fake. Callers hold getMutex() around each use, so that the connection threads
// of several zones never use the token at the same time.
class CurrentToken
{
public:
    virtual ~CurrentToken() = default;

    virtual std::recursive_mutex& getMutex() = 0;
    // Encrypts length bytes in place under the token's authentication key of slot n (the zone
    // key when forZone); the length does not change.
    virtual void encryptByAuthenticationKey(bool forZone, std::uint8_t n, unsigned char* buffer,
                                            std::size_t length) = 0;

    // The token's name in UTF-8, and its replacement.
    virtual std::string name() const = 0;
    virtual void setName(const std::string& name) = 0;
    // The token manager's type text, and the token framework's type number.
    virtual std::string typeText() const = 0;
    virtual std::uint32_t typeNumber() const = 0;
    virtual bool isAutoLogin() const = 0;
    virtual std::string serialNumber() const = 0;
    virtual bool getForceChangePin() const = 0;
};
} // namespace quilox
