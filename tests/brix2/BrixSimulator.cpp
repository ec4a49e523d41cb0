#include "BrixSimulator.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace BrixSim {
namespace {

Key crypt(const Key& key, const Key& block, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Key out{};
    int length = 0;
    if (!ctx || EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_set_padding(ctx, 0) != 1
        || EVP_CipherUpdate(ctx, out.data(), &length, block.data(), 16) != 1 || length != 16) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("simulator AES failed");
    }
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

Key toKey(const Bytes& bytes, std::size_t offset = 0)
{
    Key key{};
    std::memcpy(key.data(), bytes.data() + offset, 16);
    return key;
}

Bytes toBytes(const Key& key)
{
    return Bytes(key.begin(), key.end());
}

const Bytes kFailure = {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool looksLikeHeader(const Bytes& message)
{
    return message.size() == 8 && message[0] == 0x3B && message[2] == (message[1] ^ 0x3B) && message[3] == 0xFF;
}

} // namespace

Key aes(const Key& key, const Key& block)
{
    return crypt(key, block, true);
}

Key aesInverse(const Key& key, const Key& block)
{
    return crypt(key, block, false);
}

Key keyFrom(const std::string& text)
{
    Key key{};
    std::memcpy(key.data(), text.data(), text.size() < 16 ? text.size() : 16);
    return key;
}

struct Module::Connection
{
    int fd = -1;
    std::mutex* batch = nullptr;
    int command = 0;
    int step = 0;
    Bytes pending;

    // One message of 8 or 16 bytes out of 9-byte output reports.
    bool read(std::size_t length, Bytes& out, std::atomic<int>& reports)
    {
        out.clear();
        while (out.size() < length) {
            std::uint8_t report[64];
            const ssize_t n = ::read(fd, report, sizeof report);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            ++reports;
            if (n != 9 || report[0] != 0)
                return false;
            out.insert(out.end(), report + 1, report + 9);
        }
        return true;
    }
};

Module::Module(const ModuleSetup& setup)
    : mSetup(setup),
      mFree(setup.freeSize),
      mUser(setup.userSize),
      mDeveloper(setup.developerSize),
      mKeyMemory(256),
      mKv(static_cast<std::size_t>((setup.slotBits & 7) * 16))
{
    const Key user = pinKey(setup.userPin);
    const Key master = pinKey(setup.masterPin);
    const Key* blocks[4] = {&mSetup.a, &mSetup.b, &mSetup.c, &mSetup.d};
    for (std::size_t i = 0; i < 4; ++i) {
        const Key wrapped = aes(master, *blocks[i]);
        std::memcpy(&mKeyMemory[16 * i], wrapped.data(), 16);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const Key wrapped = aes(user, *blocks[i]);
        std::memcpy(&mKeyMemory[128 + 16 * i], wrapped.data(), 16);
    }
    mTransportKey = derive(keyFrom("transport-key-01"));
}

Key Module::pinKey(const std::string& pin) const
{
    Key result{};
    for (std::size_t offset = 0; offset < pin.size(); offset += 16) {
        const Key chunk = keyFrom(pin.substr(offset, 16));
        const Key derived = derive(chunk);
        for (std::size_t i = 0; i < 16; ++i)
            result[i] ^= derived[i];
    }
    return result;
}

Bytes Module::userKeystream(const Key& key, std::size_t address, std::size_t length) const
{
    Bytes stream;
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t at = address + i;
        const std::size_t page = at / 64;
        Key state = derive(key);
        state[0] ^= static_cast<std::uint8_t>(page & 0xFF);
        state[1] ^= static_cast<std::uint8_t>(page >> 8);
        for (std::size_t j = 0; j <= at % 64; ++j)
            state = aes(key, state);
        stream.push_back(state[0]);
    }
    return stream;
}

void Module::setFilter(ReplyFilter filter)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mFilter = std::move(filter);
}

std::vector<int> Module::commands() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mCommands;
}

std::vector<Bytes> Module::headers() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mHeaders;
}

std::vector<Bytes> Module::openings() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mOpenings;
}

Bytes Module::slice(const Bytes& area, std::size_t address, std::size_t length) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    const auto begin = area.begin() + static_cast<long>(address);
    return Bytes(begin, begin + static_cast<long>(length));
}

Bytes Module::userMemory(std::size_t address, std::size_t length) const
{
    return slice(mUser, address, length);
}

Bytes Module::developerMemory(std::size_t address, std::size_t length) const
{
    return slice(mDeveloper, address, length);
}

Bytes Module::freeMemory(std::size_t address, std::size_t length) const
{
    return slice(mFree, address, length);
}

Bytes Module::keyMemory(std::size_t address, std::size_t length) const
{
    return slice(mKeyMemory, address, length);
}

void Module::setKeyMemory(std::size_t address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> guard(mMutex);
    std::memcpy(&mKeyMemory[address], bytes.data(), bytes.size());
}

Key Module::kvKey(int slot) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mKv.at(static_cast<std::size_t>(slot));
}

Bytes* Module::memory(int command)
{
    switch (command) {
    case 0x40:
    case 0x41:
        return &mUser;
    case 0x50:
    case 0x51:
        return &mDeveloper;
    case 0x54:
    case 0x55:
        return &mFree;
    default:
        return &mKeyMemory;
    }
}

void Module::reply(Connection& connection, int command, const Bytes& message)
{
    ReplyFilter filter;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        filter = mFilter;
    }
    const std::vector<Bytes> messages = filter ? filter(command, connection.step, message) : std::vector<Bytes>{message};
    ++connection.step;
    std::unique_lock<std::mutex> whole;
    if (connection.batch)
        whole = std::unique_lock<std::mutex>(*connection.batch);
    for (const Bytes& out : messages) {
        if (out.empty()) {
            ssize_t ignored = ::write(connection.fd, "", 0);
            (void)ignored;
            continue;
        }
        // Input reports of 8 bytes; a damaged length goes out as it is.
        for (std::size_t offset = 0; offset < out.size(); offset += 8) {
            const std::size_t size = out.size() - offset < 8 ? out.size() - offset : 8;
            ssize_t ignored = ::write(connection.fd, out.data() + offset, size);
            (void)ignored;
        }
    }
}

void Module::serve(int fd, std::mutex* batch)
{
    Connection connection;
    connection.fd = fd;
    connection.batch = batch;
    for (;;) {
        Bytes header;
        if (!connection.pending.empty()) {
            header.swap(connection.pending);
        } else if (!connection.read(8, header, mReports)) {
            return;
        }
        if (!handle(connection, header))
            return;
    }
}

// Opening of a protected command; false when the connection ended. k2 is zero when the host
// failed its proof.
bool Module::opening(Connection& connection, int command, const Key& deviceKey, Key& k2, Bytes& open)
{
    if (!connection.read(16, open, mReports))
        return false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mOpenings.push_back(open);
    }
    // The command, 0, then the serial number.
    Bytes status(2 + mSetup.serial.size(), 0);
    status[0] = static_cast<std::uint8_t>(command);
    std::copy(mSetup.serial.begin(), mSetup.serial.end(), status.begin() + 2);
    reply(connection, command, status);

    Bytes proof;
    if (!connection.read(8, proof, mReports))
        return false;
    if (looksLikeHeader(proof)) {
        // The host took only the status (the serial number) and goes on with a new command.
        connection.pending = proof;
        k2.fill(0);
        return true;
    }
    Bytes rest;
    if (!connection.read(8, rest, mReports))
        return false;
    proof.insert(proof.end(), rest.begin(), rest.end());

    Key k1 = derive(mSetup.a);
    for (int i = 0; i < 6; ++i)
        k1[static_cast<std::size_t>(i)] ^= open[static_cast<std::size_t>(i)];
    if (aes(k1, mSetup.a) != toKey(proof)) {
        Bytes noise(16);
        RAND_bytes(noise.data(), 16);
        reply(connection, command, noise);
        k2.fill(0);
        return true;
    }
    k2 = deviceKey;
    for (int i = 0; i < 6; ++i)
        k2[static_cast<std::size_t>(i)] ^= open[static_cast<std::size_t>(i)];
    Key answer{};
    std::memcpy(answer.data(), open.data(), 6);
    answer[6] = 0x5A;
    answer[7] = 0xA5;
    reply(connection, command, toBytes(aes(k2, answer)));
    return true;
}

bool Module::handle(Connection& connection, const Bytes& header)
{
    connection.step = 0;
    const int command = header[1];
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mCommands.push_back(command);
        mHeaders.push_back(header);
    }
    auto status = [&](bool good) {
        Bytes s = {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(good ? 0 : 1), 0, 0, 0, 0, 0, 0};
        reply(connection, command, s);
    };
    if (!looksLikeHeader(header)) {
        reply(connection, command, {static_cast<std::uint8_t>(command), 0xFF, 0, 0, 0, 0, 0, 0});
        return true;
    }
    const std::size_t address = header[4] | static_cast<std::size_t>(header[5]) << 8;
    const std::size_t count = header[6];
    Bytes block;

    switch (command) {
    case 0x54: {
        if (!connection.read(16, block, mReports))
            return false;
        bool valid;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            valid = count <= 16 && address + count <= mFree.size();
            if (valid)
                std::memcpy(&mFree[address], block.data(), count);
        }
        status(valid);
        return true;
    }
    case 0x55:
    case 0x59: {
        Bytes out;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            const Bytes& area = *memory(command);
            if (count == 16 && address % 16 == 0 && address + 16 <= area.size())
                out.assign(area.begin() + static_cast<long>(address), area.begin() + static_cast<long>(address + 16));
        }
        reply(connection, command, out.empty() ? kFailure : out);
        return true;
    }
    case 0x5B:
    case 0x5C: {
        if (!connection.read(16, block, mReports))
            return false;
        const bool user = command == 0x5B;
        if ((header[7] == 0x80) != user) {
            reply(connection, command, kFailure);
            return true;
        }
        reply(connection, command, keyMemory(user ? 128 : 0, 16));
        return true;
    }
    case 0xAB: {
        Bytes info(16);
        info[0] = mSetup.slotBits;
        info[1] = 0xA0;
        const std::size_t sizes[3] = {mSetup.freeSize, mSetup.userSize, mSetup.developerSize};
        for (std::size_t i = 0; i < 3; ++i) {
            info[4 + 4 * i] = static_cast<std::uint8_t>(sizes[i] & 0xFF);
            info[5 + 4 * i] = static_cast<std::uint8_t>(sizes[i] >> 8);
        }
        info[14] = 0x21;
        reply(connection, command, info);
        return true;
    }
    case 0xA7:
    case 0xA8:
    case 0xA9:
    case 0xAA: {
        if (!connection.read(16, block, mReports))
            return false;
        bool valid;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            valid = toKey(block) == mTransportKey;
        }
        status(valid);
        if (!valid)
            return true;
        const int blocks = command == 0xA9 ? 4 : 1;
        for (int i = 0; i < blocks; ++i) {
            if (!connection.read(16, block, mReports))
                return false;
            {
                std::lock_guard<std::mutex> guard(mMutex);
                if (command == 0xA9) {
                    Key* keys[4] = {&mSetup.a, &mSetup.b, &mSetup.c, &mSetup.d};
                    *keys[i] = toKey(block);
                } else if (command == 0xAA) {
                    mParameters.assign(block.begin(), block.begin() + 15);
                } else {
                    mTransportKey = toKey(block);
                }
            }
            status(true);
        }
        return true;
    }
    case 0x31:
    case 0x33:
    case 0x40:
    case 0x41:
    case 0x50:
    case 0x51:
    case 0x58:
    case 0x70:
    case 0x71:
    case 0x73:
        break;
    default:
        status(false);
        return true;
    }

    // Protected commands.
    const Key deviceKey = command == 0x40 || command == 0x58 || command == 0x70 ? mSetup.c
                          : command == 0x50                                   ? mSetup.d
                                                                              : mSetup.b;
    Key k2{};
    Bytes open;
    if (!opening(connection, command, deviceKey, k2, open))
        return false;
    if (k2 == Key{} || command == 0x31 || command == 0x33)
        return true;

    Bytes next;
    if (!connection.read(8, next, mReports))
        return false;
    if (looksLikeHeader(next)) {
        // An authorisation on its own, followed by the next command.
        connection.pending = next;
        return true;
    }
    Bytes rest;
    if (!connection.read(8, rest, mReports))
        return false;
    next.insert(next.end(), rest.begin(), rest.end());
    const Key plain = aesInverse(k2, toKey(next));
    const int slot = open[6];

    if (command == 0x70 || command == 0x71 || command == 0x73) {
        bool valid;
        Key result{};
        {
            std::lock_guard<std::mutex> guard(mMutex);
            valid = slot < static_cast<int>(mKv.size());
            if (valid && command == 0x70)
                mKv[static_cast<std::size_t>(slot)] = plain;
            else if (valid)
                result = command == 0x71 ? aes(mKv[static_cast<std::size_t>(slot)], plain)
                                         : aesInverse(mKv[static_cast<std::size_t>(slot)], plain);
        }
        if (command == 0x70)
            status(valid);
        else
            reply(connection, command, valid ? toBytes(result) : kFailure);
        return true;
    }

    const std::size_t target = plain[0] | static_cast<std::size_t>(plain[1]) << 8;
    const std::size_t length = plain[2];
    const bool sessionOk = plain[3] == 0x5A && plain[4] == 0xA5;
    bool valid;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        const Bytes& area = *memory(command);
        const bool read = command == 0x41 || command == 0x51;
        valid = sessionOk && target + length <= area.size()
                && (read ? length == 16 && target % 16 == 0 : length <= 16 && target % 16 + length <= 16);
    }
    if (command == 0x41 || command == 0x51) {
        if (!valid) {
            reply(connection, command, kFailure);
            return true;
        }
        Key data{};
        {
            std::lock_guard<std::mutex> guard(mMutex);
            std::memcpy(data.data(), memory(command)->data() + target, 16);
        }
        reply(connection, command, toBytes(aes(k2, data)));
        return true;
    }
    status(valid);
    if (!valid)
        return true;
    if (!connection.read(16, block, mReports))
        return false;
    const Key data = aesInverse(k2, toKey(block));
    {
        std::lock_guard<std::mutex> guard(mMutex);
        std::memcpy(memory(command)->data() + target, data.data(), length);
    }
    status(true);
    return true;
}

} // namespace BrixSim
