#pragma once

#include <mutex>

namespace quilox
{
class QuiloxToken;

// The client token manager's current token and the recursive mutex held around every use of it.
class TokenAccessPort
{
public:
    virtual ~TokenAccessPort() = default;
    virtual std::recursive_mutex& getMutex() = 0;
    // Null when no token is chosen.
    virtual QuiloxToken* currentToken() = 0;
};
} // namespace quilox
