#pragma once

#include <cstdint>

namespace quilox {

// The action word of a policy: forward without the tunnel, reject, or apply the tunnel
// with the integrity (hash) algorithm id in bits 31-16 and the encryption algorithm id
// in bits 15-0, ids of the cipher library.
class ActionWord {
public:
    enum class Kind : std::uint8_t {
        Forward,
        Reject,
        Apply,
    };

    static constexpr std::uint32_t FORWARD = 0;
    static constexpr std::uint32_t REJECT = 0xFFFFFFFFu;

    static constexpr std::uint32_t make(std::uint16_t hashId, std::uint16_t cipherId) {
        return (static_cast<std::uint32_t>(hashId) << 16) | cipherId;
    }
    static constexpr std::uint16_t hashId(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }
    static constexpr std::uint16_t cipherId(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFFu); }
    static constexpr Kind kindOf(std::uint32_t word) {
        return word == FORWARD ? Kind::Forward : (word == REJECT ? Kind::Reject : Kind::Apply);
    }
    // Only an applied tunnel uses keys.
    static constexpr bool needsKeys(std::uint32_t word) { return kindOf(word) == Kind::Apply; }
};

}  // namespace quilox
