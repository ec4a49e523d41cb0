#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilox {

// The session's keep-alive authenticator: the first 16 bytes of HMAC-SHA-256 keyed with
// the session MAC key over the user id as 4 bytes, least significant byte first.
class KeepAliveAuthenticator {
public:
    static constexpr std::size_t SIZE = 16;

    // Throws std::runtime_error("Failed to compute keep-alive authenticator.") when
    // the digest library fails.
    static std::string compute(const void* macKey, std::size_t macKeyLength, std::uint32_t userId);
    static std::string compute(const std::string& macKey, std::uint32_t userId);
    // Constant-time comparison; a received value of any other length never matches.
    static bool matches(const std::string& expected, const std::string& received);
};

}  // namespace quilox
