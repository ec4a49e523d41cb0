#pragma once

// A simulated first-generation USB token. It keeps its own memories, key blocks, PINs, KV slots,
// serial number and name, and speaks the module's side of the command protocol over one
// descriptor per connection. Written apart from the library: its ciphers are its own EVP calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace BrixSim {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

Key aes(const Key& key, const Key& block);
Key aesInverse(const Key& key, const Key& block);
Key keyFrom(const std::string& text);

struct ModuleSetup
{
    Key derivation = keyFrom("derivation-block");
    Key a = keyFrom("session block A.");
    Key b = keyFrom("session block B.");
    Key c = keyFrom("session block C.");
    Key d = keyFrom("session block D.");
    std::string userPin = "1234";
    std::string masterPin = "master-pin";
    std::array<std::uint8_t, 6> serial = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    // Information byte 0: bits 0 to 2 = KV slots / 16, bits 4 to 6 = second count / 16.
    std::uint8_t slotBits = 0x21;
    std::size_t freeSize = 1024;
    std::size_t userSize = 2048;
    std::size_t developerSize = 512;
};

class Module
{
public:
    // filter(command, step, reply): the messages actually sent for one reply. Empty drops it,
    // two copies repeat it, an empty message makes the reader see 0 bytes; it may sleep.
    using ReplyFilter = std::function<std::vector<Bytes>(int command, int step, const Bytes& reply)>;

    explicit Module(const ModuleSetup& setup = ModuleSetup());

    // Serves one connection until the other end closes it. The messages of one reply are written
    // while holding batch, so a reader that takes it sees all of them or none.
    void serve(int fd, std::mutex* batch = nullptr);

    void setFilter(ReplyFilter filter);
    // Output reports received so far.
    int reportsReceived() const { return mReports; }
    // Command codes received, in order.
    std::vector<int> commands() const;
    // Command headers received, in order.
    std::vector<Bytes> headers() const;
    // Opening blocks received (nonce, value, zeros), in order.
    std::vector<Bytes> openings() const;

    // The module's view of its memories and slots.
    Bytes userMemory(std::size_t address, std::size_t length) const;
    Bytes developerMemory(std::size_t address, std::size_t length) const;
    Bytes freeMemory(std::size_t address, std::size_t length) const;
    Bytes keyMemory(std::size_t address, std::size_t length) const;
    void setKeyMemory(std::size_t address, const Bytes& bytes);
    Key kvKey(int slot) const;
    Key derive(const Key& key) const { return aes(key, mSetup.derivation); }
    Key pinKey(const std::string& pin) const;
    const ModuleSetup& setup() const { return mSetup; }
    // The host keystream of user memory, computed here from its definition.
    Bytes userKeystream(const Key& key, std::size_t address, std::size_t length) const;

private:
    struct Connection;
    bool handle(Connection& connection, const Bytes& header);
    bool opening(Connection& connection, int command, const Key& deviceKey, Key& k2, Bytes& pending);
    Bytes* memory(int command);
    Bytes slice(const Bytes& area, std::size_t address, std::size_t length) const;
    void reply(Connection& connection, int command, const Bytes& message);

    ModuleSetup mSetup;
    mutable std::mutex mMutex;
    Bytes mFree, mUser, mDeveloper, mKeyMemory;
    std::vector<Key> mKv;
    Key mTransportKey{};
    Bytes mParameters;
    std::vector<int> mCommands;
    std::vector<Bytes> mOpenings;
    std::vector<Bytes> mHeaders;
    ReplyFilter mFilter;
    std::atomic<int> mReports{0};
};

} // namespace BrixSim
