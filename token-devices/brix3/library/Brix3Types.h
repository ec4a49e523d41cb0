/*
 * Defines the byte-sized aliases, zero-initialised records and callback signature of the library's
 * interface. The aliases all name std::uint8_t, so the compiler does not notice a key type passed
 * as a user type.
 */
#pragma once

#include <cstdint>

namespace Brix3 {

enum _ChannelType : std::uint8_t
{
    kBasicChannel = 0,
    kLogicalChannel = 1,
};

using _UserType = std::uint8_t;    // level 0 to 3 (3 user, 2 administrator)
using _MemoryType = std::uint8_t;  // 0 to 8
using _AccessType = std::uint8_t;  // 0 to 3
using _KeyType = std::uint8_t;     // 0 to 8

struct _Version
{
    std::uint32_t major = 0;
    std::uint32_t build = 0;
};

struct _ModuleInfo
{
    std::uint16_t memorySize = 0;   // from serial byte 0
    std::uint16_t keyCapacity = 0;  // from serial byte 1
    unsigned char version[12] = {};
};

struct _MemoryVolumes
{
    unsigned char record[18] = {};
};

struct _SymKeyCount
{
    unsigned char record[6] = {};
};

struct _AsymmetricKeyInfo
{
    std::uint32_t reserved = 0;
};

// The single argument of a Brix3Callback, which finds its module index and application pointer
// here.
struct _Brix3CallbackParams
{
    std::uint8_t moduleIndex = 0;
    void* userData = nullptr;
};

using Brix3Callback = void* (*)(_Brix3CallbackParams*);

} // namespace Brix3
