#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace TokenLib {
namespace VirtualTokenLayout {

// Byte offsets and sizes of the 65,536-byte virtual token file.
constexpr std::size_t fileSize = 65536;
constexpr std::size_t seedOffset = 0;
constexpr std::size_t magicOffset = 1;
constexpr std::size_t versionOffset = 3;
constexpr std::uint8_t version = 1;
constexpr std::size_t nameOffset = 4;
constexpr std::size_t nameSize = 32;
constexpr std::size_t maxNameBytes = 31;
constexpr std::size_t serialOffset = 36;
constexpr std::size_t serialSize = 16;
constexpr std::size_t saltOffset = 52;
constexpr std::size_t saltSize = 64;
constexpr std::size_t autoLoginOffset = 124;
constexpr std::size_t autoLoginSize = 50;
constexpr std::size_t maxAutoLoginCiphertext = 48;
constexpr std::size_t pinCheckOffset = 174;
constexpr std::size_t pinCheckSize = 4;
constexpr std::size_t checksumOffset = 492;
constexpr std::size_t checksumSize = 20;
constexpr std::size_t headerSize = 512;

constexpr std::size_t keySlotsOffset = 512;
constexpr std::size_t keySlotSize = 32;
constexpr std::size_t keySlotCount = 72;
constexpr std::size_t keySlotsSize = keySlotSize * keySlotCount;
constexpr std::size_t developerOffset = 2816;
constexpr std::size_t developerSize = 8192;
constexpr std::size_t userOffset = 11008;
constexpr std::size_t userSize = 32768;
constexpr std::size_t freeOffset = 43776;
constexpr std::size_t freeSize = 21760;

constexpr std::size_t maxPinBytes = 32;
constexpr int keyIterations = 100000;
constexpr std::size_t sessionKeySize = 32;
constexpr std::size_t autoLoginKeySize = 16;

// XORed with the first four session-key bytes to give the stored PIN check value.
// Every program that reads these files uses this value.
constexpr std::array<std::uint8_t, 4> pinCheckConstant = {0x51, 0x56, 0x54, 0x31};

static_assert(freeOffset + freeSize == fileSize, "areas fill the file");
static_assert(keySlotsOffset + keySlotsSize == developerOffset, "slots end where developer memory starts");
static_assert(developerOffset + developerSize == userOffset, "developer memory ends where user memory starts");
static_assert(userOffset + userSize == freeOffset, "user memory ends where free memory starts");

} // namespace VirtualTokenLayout
} // namespace TokenLib
