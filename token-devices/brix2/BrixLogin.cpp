// PIN keys, logins, PIN changes, session key blocks, auto-login and the transport keys.

#include <cstring>

#include <openssl/crypto.h>

#include "BrixCodes.h"
#include "BrixRun.h"

using namespace Brix2;

namespace {

// XOR of derive(chunk) over the PIN zero padded to whole 16-byte chunks.
int pinKey(BrixHID* object, const unsigned char* pin, unsigned length, Block& key)
{
    if (length > kMaxPin || (length > 0 && !pin))
        return EINVAL;
    if (const int error = object->settings.load(object->env.settingsFile, object->env.settingsOwner))
        return error;
    key.fill(0);
    for (unsigned offset = 0; offset < length; offset += 16) {
        Block chunk{};
        std::memcpy(chunk.data(), pin + offset, length - offset < 16 ? length - offset : 16);
        Block derived = aesEncrypt(chunk, object->settings.derivationBlock());
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] ^= derived[i];
        wipe(chunk);
        wipe(derived);
    }
    return 0;
}

bool isAuthorisationFailure(int code)
{
    return code == kBadCommand || code == kNotReady || code == kInvalidAccess;
}

int login(BrixHID* object, bool user, const unsigned char* pin, unsigned length)
{
    Block key{};
    if (const int error = object ? pinKey(object, pin, length, key) : EINVAL)
        return error;
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        Block wrapped{};
        if (int error = commands.keyFetch(user, key, wrapped))
            return error;
        object->a = aesDecrypt(key, wrapped);
        Block* targets[3] = {&object->b, &object->c, &object->d};
        const unsigned addresses[3] = {user ? 144u : 16u, user ? 160u : 32u, user ? 0u : 48u};
        for (int i = 0; i < (user ? 2 : 3); ++i) {
            if (int error = commands.plainRead(0x59, addresses[i], wrapped)) {
                wipe(wrapped);
                return error;
            }
            *targets[i] = aesDecrypt(key, wrapped);
        }
        wipe(wrapped);
        const int error = commands.authorise(0);
        return isAuthorisationFailure(error) ? static_cast<int>(kLoginFailed) : error;
    });
    wipe(key);
    if (result != 0) {
        // Blocks unwrapped under a wrong PIN are of no use to anyone.
        wipe(object->a);
        wipe(object->b);
        wipe(object->c);
        if (!user)
            wipe(object->d);
    }
    return result;
}

int setPin(BrixHID* object, bool user, const unsigned char* pin, unsigned length)
{
    Block key{};
    if (const int error = object ? pinKey(object, pin, length, key) : EINVAL)
        return error;
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        const Block* blocks[4] = {&object->a, &object->b, &object->c, &object->d};
        const unsigned base = user ? kUserBlocks : kMasterBlocks;
        for (unsigned i = 0; i < (user ? 3u : 4u); ++i) {
            Block wrapped = aesEncrypt(key, *blocks[i]);
            const int error = commands.protectedWrite(0x58, base + 16 * i, wrapped.data(), 16);
            wipe(wrapped);
            if (error)
                return error;
        }
        return 0;
    });
    wipe(key);
    return result;
}

bool readKey(const unsigned char* key, Block& out)
{
    if (!key)
        return false;
    out = toBlock(key);
    return true;
}

} // namespace

int UserLogin(BrixHID* object, const unsigned char* pin, unsigned length)
{
    return login(object, true, pin, length);
}

int MasterLogin(BrixHID* object, const unsigned char* pin, unsigned length)
{
    return login(object, false, pin, length);
}

int SetUserPin(BrixHID* object, const unsigned char* pin, unsigned length)
{
    return setPin(object, true, pin, length);
}

int SetMasterPin(BrixHID* object, const unsigned char* pin, unsigned length)
{
    return setPin(object, false, pin, length);
}

int NetInit(BrixHID* object, const unsigned char* a, const unsigned char* b, const unsigned char* c,
            const unsigned char* d)
{
    if (!object || !a || !b || !c)
        return EINVAL;
    object->a = toBlock(a);
    object->b = toBlock(b);
    object->c = toBlock(c);
    if (d)
        object->d = toBlock(d);
    return 0;
}

int Init(BrixHID* object, const unsigned char* a, const unsigned char* b, const unsigned char* c,
         const unsigned char* d)
{
    if (!object || !a || !b || !c)
        return EINVAL;
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        NetInit(object, a, b, c, d);
        return commands.authorise(0);
    });
}

int GetAutoLoginStatus(BrixHID* object)
{
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        Block record{};
        if (int error = commands.plainRead(0x59, kAutoLoginRecord, record))
            return error;
        return record[0] == 0x49 ? 0 : static_cast<int>(kNotSupported);
    });
}

int SetAutoLogin(BrixHID* object, const unsigned char* pin, unsigned length, const unsigned char* key)
{
    Block autoKey{};
    if (!object || length > kMaxAutoLoginPin || (length > 0 && !pin) || !readKey(key, autoKey))
        return EINVAL;
    Block padded{};
    if (length > 0)
        std::memcpy(padded.data(), pin, length);
    Block sealed = aesEncrypt(autoKey, padded);
    wipe(padded);
    wipe(autoKey);
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        if (int error = commands.authorise(2))
            return error;
        const unsigned char record[2] = {0x49, static_cast<unsigned char>(length)};
        if (int error = commands.protectedWrite(0x58, kAutoLoginRecord, record, sizeof record))
            return error;
        return commands.protectedWrite(0x58, kAutoLoginPin, sealed.data(), 16);
    });
    wipe(sealed);
    return result;
}

int ResetAutoLogin(BrixHID* object)
{
    return runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        if (int error = commands.authorise(2))
            return error;
        const unsigned char record[2] = {0, 0};
        if (int error = commands.protectedWrite(0x58, kAutoLoginRecord, record, sizeof record))
            return error;
        // The wrapped PIN goes too, not only the flag.
        const Block zero{};
        return commands.protectedWrite(0x58, kAutoLoginPin, zero.data(), 16);
    });
}

int AutoLogin(BrixHID* object, const unsigned char* key)
{
    Block autoKey{};
    if (!object || !readKey(key, autoKey))
        return EINVAL;
    Block pin{};
    unsigned length = 0;
    int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        Block record{};
        if (int error = commands.plainRead(0x59, kAutoLoginRecord, record))
            return error;
        if (record[0] != 0x49)
            return static_cast<int>(kNotSupported);
        if (record[1] > kMaxAutoLoginPin)
            return static_cast<int>(kInvalidAccess);
        length = record[1];
        Block sealed{};
        if (int error = commands.plainRead(0x59, kAutoLoginPin, sealed))
            return error;
        pin = aesDecrypt(autoKey, sealed);
        return 0;
    });
    wipe(autoKey);
    if (result == 0 && login(object, true, pin.data(), length) != 0)
        result = kInvalidAccess;
    wipe(pin);
    return result;
}

namespace {

// Runs a transport-key command on copies of the caller's keys, wiped afterwards.
int withKeys(BrixHID* object, const unsigned char* first, const unsigned char* second,
             int (*run)(BrixCommands&, const Block&, const Block&, const unsigned char*),
             const unsigned char* extra = nullptr)
{
    if (!first || !second)
        return EINVAL;
    Block one = toBlock(first);
    Block two = toBlock(second);
    const int result = runLocked(object, [&](BrixCommands& commands, HidTransport&) {
        return run(commands, one, two, extra);
    });
    wipe(one);
    wipe(two);
    return result;
}

} // namespace

int SetKAB(BrixHID* object, const unsigned char* oldKey, const unsigned char* newKey)
{
    return withKeys(object, oldKey, newKey, [](BrixCommands& c, const Block& o, const Block& n, const unsigned char*) {
        return c.transportKeys(0xA7, o, n);
    });
}

int ChangeKAB(BrixHID* object, const unsigned char* oldKey, const unsigned char* newKey)
{
    return withKeys(object, oldKey, newKey, [](BrixCommands& c, const Block& o, const Block& n, const unsigned char*) {
        return c.transportKeys(0xA8, o, n);
    });
}

int WriteAccessKey(BrixHID* object, const unsigned char* key)
{
    return withKeys(object, key, key, [](BrixCommands& c, const Block& k, const Block&, const unsigned char*) {
        return c.writeAccessKeys(k);
    });
}

int SetBrixParameters(BrixHID* object, const unsigned char* key, const unsigned char* parameters)
{
    if (!parameters)
        return EINVAL;
    return withKeys(
        object, key, key,
        [](BrixCommands& c, const Block& k, const Block&, const unsigned char* p) { return c.setParameters(k, p); },
        parameters);
}
