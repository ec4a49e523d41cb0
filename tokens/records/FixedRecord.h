#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quilox {

// Byte-exact storage shared by the fixed-layout records: little-endian fields and
// zero-filled text fields, every access bounded by the record's size.
template <std::size_t Size>
class FixedRecord {
public:
    static constexpr std::size_t size = Size;

    FixedRecord() { bytes_.fill(0); }

    const std::array<std::uint8_t, Size>& bytes() const { return bytes_; }
    std::array<std::uint8_t, Size>& bytes() { return bytes_; }

    bool operator==(const FixedRecord& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const FixedRecord& other) const { return !(*this == other); }

protected:
    std::uint32_t readLe32(std::size_t offset) const {
        return static_cast<std::uint32_t>(bytes_.at(offset)) |
               static_cast<std::uint32_t>(bytes_.at(offset + 1)) << 8 |
               static_cast<std::uint32_t>(bytes_.at(offset + 2)) << 16 |
               static_cast<std::uint32_t>(bytes_.at(offset + 3)) << 24;
    }
    void writeLe32(std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    std::uint16_t readLe16(std::size_t offset) const {
        return static_cast<std::uint16_t>(bytes_.at(offset) | bytes_.at(offset + 1) << 8);
    }
    void writeLe16(std::size_t offset, std::uint16_t value) {
        bytes_.at(offset) = static_cast<std::uint8_t>(value);
        bytes_.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
    }

    // The text up to the first zero byte, never past the field.
    std::string readText(std::size_t offset, std::size_t width) const {
        const auto* begin = bytes_.data() + offset;
        const auto* end = std::find(begin, begin + width, std::uint8_t{0});
        return std::string(begin, end);
    }
    // Stores a text of at most width bytes, zero-filling the rest of the field.
    void writeText(std::size_t offset, std::size_t width, const std::string& text) {
        if (text.size() > width) {
            throw std::length_error("text longer than its " + std::to_string(width) + "-byte field");
        }
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), width, std::uint8_t{0});
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    std::array<std::uint8_t, Size> bytes_;
};

}  // namespace quilox
