#pragma once

#include "library/Brix3Types.h"
#include "transport/Brix3HID.h"
#include "transport/ModuleLock.h"

#include <openssl/crypto.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Brix3 {

constexpr std::size_t kModuleSlots = 128;
constexpr std::size_t kContextSlots = 512;
constexpr std::size_t kChannels = 20;

// Secure-messaging state of one module and channel.
struct SmRecord
{
    std::uint8_t algorithm = 0;
    unsigned char challenge[8] = {};
    unsigned char timeStamp[8] = {};
    unsigned char hostRandom[32] = {};
    unsigned char tokenRandom[32] = {};
    unsigned char keys[128] = {};
    std::uint32_t counter = 0;

    void wipe() { OPENSSL_cleanse(this, sizeof *this); }
};

// One attached token. Shared by the table and every context open on it, so a removal can
// take it out of the table while an operation still ends on it.
struct ModuleSlot
{
    ~ModuleSlot()
    {
        for (auto& record : sm) {
            record.wipe();
        }
    }

    std::string path;
    std::atomic<bool> removed{false};
    std::uint16_t adminless = 0;
    // Guards port, channelMask, basicCount, serial and sm.
    std::mutex mutex;
    PortPtr port;
    std::uint32_t channelMask = 0;
    int basicCount = 0;
    unsigned char serial[8] = {};
    std::array<SmRecord, kChannels> sm{};
};

using SlotPtr = std::shared_ptr<ModuleSlot>;

// One handle of the library.
struct DeviceContext
{
    bool open = false;
    std::uint8_t moduleIndex = 255;
    std::uint8_t channel = 0;
    SlotPtr slot;
    std::string moduleName;
    std::uint32_t currentLevel = 0;
    std::uint8_t smClass = 0;
    bool smResponse = false;

    ModuleLock tokenLock;
    ModuleLock transmitLock;

    // Set by a removal of the module or a failing keep-alive: the next call closes and 4155.
    std::atomic<bool> dead{false};

    // Keep-alive of a logical channel.
    std::thread keepAlive;
    std::mutex keepAliveMutex;
    std::condition_variable keepAliveWake;
    bool keepAliveStop = false;

    Brix3Callback attachCallback = nullptr;
    void* attachUserData = nullptr;
    Brix3Callback detachCallback = nullptr;
    void* detachUserData = nullptr;
};

} // namespace Brix3
