#pragma once

#include "Aes128.h"
#include "HidTransport.h"

struct BrixHID;

namespace Brix2 {

// The module's commands, run while a BrixSession holds the module. Each answers 0 or a code.
class BrixCommands
{
public:
    BrixCommands(BrixHID& object, HidTransport& transport) : mObject(object), mTransport(transport) {}

    // derive(k): AES-128 of the derivation block under k. Needs the settings.
    int derive(const Block& key, Block& out);

    // Opening of a protected command; leaves K2 and the session value for later blocks.
    int opening(int code, unsigned char value);
    int authorise(int type);

    int protectedWrite(int code, unsigned address, const unsigned char* data, unsigned count);
    int protectedRead(int code, unsigned address, Block& out);
    int plainRead(int code, unsigned address, Block& out);
    int freeWrite(unsigned address, const unsigned char* data, unsigned count);
    int keyFetch(bool user, const Block& pinKey, Block& out);
    int information(Block& out);
    int serialNumber(unsigned char* out);
    int transportKeys(int code, const Block& oldKey, const Block& newKey);
    int writeAccessKeys(const Block& key);
    int setParameters(const Block& key, const unsigned char* parameters);
    int setKv(unsigned char slot, const Block& key);
    int kvCrypt(int code, unsigned char slot, const Block& in, Block& out);

    ~BrixCommands();

private:
    int header(int code, unsigned address, unsigned char value, unsigned char flag);
    int sendBlock(const Block& block);
    // AES(K2, address, count, session value).
    int sendCommandBlock(unsigned address, unsigned count);
    // A 16-byte reply; the failure marker gives failureCode.
    int receiveBlock(Block& out, bool pause, int failureCode);
    int status(int code, int echoError, int statusError, bool statusItself = false);
    const Block& deviceKey(int code) const;

    BrixHID& mObject;
    HidTransport& mTransport;
    Block mK2{};
    unsigned mSession = 0;
};

// True for the module's failure reply: 0x13 and fifteen zero bytes.
bool isFailureMarker(const Block& reply);

} // namespace Brix2
