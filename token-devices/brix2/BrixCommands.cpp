#include "BrixCommands.h"

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "BrixCodes.h"
#include "BrixHID.h"

namespace Brix2 {

bool isFailureMarker(const Block& reply)
{
    if (reply[0] != 0x13)
        return false;
    for (std::size_t i = 1; i < reply.size(); ++i)
        if (reply[i] != 0)
            return false;
    return true;
}

BrixCommands::~BrixCommands()
{
    wipe(mK2);
    mSession = 0;
}

int BrixCommands::derive(const Block& key, Block& out)
{
    if (const int error = mObject.settings.load(mObject.env.settingsFile, mObject.env.settingsOwner))
        return error;
    out = aesEncrypt(key, mObject.settings.derivationBlock());
    return 0;
}

int BrixCommands::header(int code, unsigned address, unsigned char value, unsigned char flag)
{
    // Nothing is due before a command: whatever is queued is a late or repeated reply.
    mTransport.discardInput();
    const unsigned char message[8] = {0x3B,
                                      static_cast<unsigned char>(code),
                                      static_cast<unsigned char>(code ^ 0x3B),
                                      0xFF,
                                      static_cast<unsigned char>(address & 0xFF),
                                      static_cast<unsigned char>((address >> 8) & 0xFF),
                                      value,
                                      flag};
    return mTransport.send(message, sizeof message);
}

int BrixCommands::sendBlock(const Block& block)
{
    return mTransport.send(block.data(), block.size());
}

int BrixCommands::status(int code, int echoError, int statusError, bool statusItself)
{
    unsigned char reply[8];
    if (const int error = mTransport.receive(reply, sizeof reply))
        return error;
    if (reply[0] != static_cast<unsigned char>(code))
        return echoError;
    if (reply[1] != 0)
        return statusItself ? reply[1] : statusError;
    return 0;
}

const Block& BrixCommands::deviceKey(int code) const
{
    switch (code) {
    case 0x40:
    case 0x58:
    case 0x70:
        return mObject.c;
    case 0x50:
        return mObject.d;
    default:
        return mObject.b;
    }
}

int BrixCommands::opening(int code, unsigned char value)
{
    Block nonce{};
    if (RAND_bytes(nonce.data(), 6) != 1)
        return EIO;
    Block open = nonce;
    open[6] = value;
    if (int error = header(code, 0, 0, 0))
        return error;
    if (int error = sendBlock(open))
        return error;
    if (int error = status(code, kBadCommand, kNotReady))
        return error;

    Block k1{};
    if (int error = derive(mObject.a, k1))
        return error;
    for (int i = 0; i < 6; ++i)
        k1[static_cast<std::size_t>(i)] ^= nonce[static_cast<std::size_t>(i)];
    const Block proof = aesEncrypt(k1, mObject.a);
    wipe(k1);
    if (int error = sendBlock(proof))
        return error;

    mK2 = deviceKey(code);
    for (std::size_t i = 0; i < 6; ++i)
        mK2[i] ^= nonce[i];
    Block reply{};
    if (int error = mTransport.receive(reply.data(), reply.size()))
        return error;
    Block plain = aesDecrypt(mK2, reply);
    const bool proven = CRYPTO_memcmp(plain.data(), nonce.data(), 6) == 0;
    mSession = plain[6] | static_cast<unsigned>(plain[7]) << 8;
    wipe(plain);
    wipe(nonce);
    return proven ? 0 : kInvalidAccess;
}

int BrixCommands::authorise(int type)
{
    switch (type) {
    case 0:
        return opening(0x31, 0);
    case 1:
        return opening(0x40, 0);
    default:
        return opening(0x50, 0);
    }
}

int BrixCommands::sendCommandBlock(unsigned address, unsigned count)
{
    Block command{};
    command[0] = static_cast<unsigned char>(address & 0xFF);
    command[1] = static_cast<unsigned char>(address >> 8);
    command[2] = static_cast<unsigned char>(count);
    command[3] = static_cast<unsigned char>(mSession & 0xFF);
    command[4] = static_cast<unsigned char>(mSession >> 8);
    return sendBlock(aesEncrypt(mK2, command));
}

int BrixCommands::receiveBlock(Block& out, bool pause, int failureCode)
{
    Block reply{};
    if (int error = mTransport.receive(reply.data(), reply.size()))
        return error;
    if (pause)
        mTransport.pause();
    if (isFailureMarker(reply))
        return failureCode;
    out = reply;
    return 0;
}

int BrixCommands::protectedWrite(int code, unsigned address, const unsigned char* data, unsigned count)
{
    if (int error = opening(code, 0))
        return error;
    if (int error = sendCommandBlock(address, count))
        return error;
    if (int error = status(code, kBadCommand, 0, true))
        return error;
    Block plain{};
    std::memcpy(plain.data(), data, count);
    const Block sealed = aesEncrypt(mK2, plain);
    wipe(plain);
    if (int error = sendBlock(sealed))
        return error;
    mTransport.pause();
    return status(code, kBadCommand, 0, true);
}

int BrixCommands::protectedRead(int code, unsigned address, Block& out)
{
    if (int error = opening(code, 0))
        return error;
    if (int error = sendCommandBlock(address, 16))
        return error;
    Block reply{};
    if (int error = receiveBlock(reply, true, EFAULT))
        return error;
    out = aesDecrypt(mK2, reply);
    return 0;
}

int BrixCommands::plainRead(int code, unsigned address, Block& out)
{
    if (int error = header(code, address, 16, 0))
        return error;
    return receiveBlock(out, code == 0x59, EFAULT);
}

int BrixCommands::freeWrite(unsigned address, const unsigned char* data, unsigned count)
{
    if (int error = header(0x54, address, static_cast<unsigned char>(count), 0))
        return error;
    Block block{};
    std::memcpy(block.data(), data, count);
    if (int error = sendBlock(block))
        return error;
    mTransport.pause();
    return status(0x54, kBadCommand, kNotReady);
}

int BrixCommands::keyFetch(bool user, const Block& pinKey, Block& out)
{
    const int code = user ? 0x5B : 0x5C;
    if (int error = header(code, 0, 0, user ? 0x80 : 0x00))
        return error;
    if (int error = sendBlock(pinKey))
        return error;
    return receiveBlock(out, true, kBurnt);
}

int BrixCommands::information(Block& out)
{
    if (int error = header(0xAB, 0, 0, 0))
        return error;
    return mTransport.receive(out.data(), out.size());
}

int BrixCommands::serialNumber(unsigned char* out)
{
    Block open{};
    if (RAND_bytes(open.data(), 6) != 1)
        return EIO;
    if (int error = header(0x41, 0, 0, 0))
        return error;
    if (int error = sendBlock(open))
        return error;
    mTransport.pause();
    unsigned char reply[8];
    if (int error = mTransport.receive(reply, sizeof reply))
        return error;
    if (reply[0] != 0x41)
        return kInvalidCode;
    std::memcpy(out, reply + 2, 6);
    return 0;
}

int BrixCommands::transportKeys(int code, const Block& oldKey, const Block& newKey)
{
    Block derived{};
    if (int error = derive(oldKey, derived))
        return error;
    if (int error = header(code, 0, 0, 0))
        return error;
    int error = sendBlock(derived);
    wipe(derived);
    if (error || (error = status(code, kBadCommand, EINVAL)))
        return error;
    if ((error = derive(newKey, derived)))
        return error;
    error = sendBlock(derived);
    wipe(derived);
    return error ? error : status(code, kBadCommand, EINVAL);
}

int BrixCommands::writeAccessKeys(const Block& key)
{
    Block derived{};
    if (int error = derive(key, derived))
        return error;
    if (int error = header(0xA9, 0, 0, 0))
        return error;
    int error = sendBlock(derived);
    wipe(derived);
    if (error || (error = status(0xA9, kBadCommand, kNotReady)))
        return error;
    for (const Block* block : {&mObject.a, &mObject.b, &mObject.c, &mObject.d}) {
        if ((error = sendBlock(*block)))
            return error;
        mTransport.pause();
        if ((error = status(0xA9, kBadCommand, kNotReady)))
            return error;
    }
    return 0;
}

int BrixCommands::setParameters(const Block& key, const unsigned char* parameters)
{
    Block derived{};
    if (int error = derive(key, derived))
        return error;
    if (int error = header(0xAA, 0, 0, 0))
        return error;
    int error = sendBlock(derived);
    wipe(derived);
    if (error || (error = status(0xAA, kInvalidCode, 0, true)))
        return error;
    Block block{};
    std::memcpy(block.data(), parameters, 15);
    if ((error = sendBlock(block)))
        return error;
    mTransport.pause();
    return status(0xAA, kBadCommand, 0, true);
}

int BrixCommands::setKv(unsigned char slot, const Block& key)
{
    if (int error = opening(0x70, slot))
        return error;
    if (int error = sendBlock(aesEncrypt(mK2, key)))
        return error;
    mTransport.pause();
    return status(0x70, kBadCommand, 0, true);
}

int BrixCommands::kvCrypt(int code, unsigned char slot, const Block& in, Block& out)
{
    if (int error = opening(code, slot))
        return error;
    if (int error = sendBlock(aesEncrypt(mK2, in)))
        return error;
    mTransport.pause();
    return mTransport.receive(out.data(), out.size());
}

} // namespace Brix2
