#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quilox {

// A policy key as the receiver keeps it: a fixed 64-byte slot, longer keys cut to 64
// bytes, shorter ones zero-padded. The slot is wiped when it is destroyed.
class KeySlot {
public:
    static constexpr std::size_t SIZE = 64;

    KeySlot();
    explicit KeySlot(const std::string& key);
    KeySlot(const void* key, std::size_t length);
    KeySlot(const KeySlot& other) = default;
    KeySlot& operator=(const KeySlot& other) = default;
    ~KeySlot();

    // The whole slot, zero fill included: what travels to the tunnel service.
    std::string bytes() const;
    const std::uint8_t* data() const { return slot_.data(); }
    bool isZero() const;

    bool operator==(const KeySlot& other) const { return slot_ == other.slot_; }

private:
    std::array<std::uint8_t, SIZE> slot_;
};

}  // namespace quilox
