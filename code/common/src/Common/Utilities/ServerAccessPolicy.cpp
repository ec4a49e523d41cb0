/*
 * Wipes a policy's keys at the end of its life and orders policies by address, mask and protocol.
 */
#include "Utilities/ServerAccessPolicy.h"

#include <openssl/crypto.h>

namespace quilox {

ServerAccessPolicy::~ServerAccessPolicy()
{
    OPENSSL_cleanse(inputHashKey.data(), KeySize);
    OPENSSL_cleanse(inputEncryptionKey.data(), KeySize);
    OPENSSL_cleanse(outputHashKey.data(), KeySize);
    OPENSSL_cleanse(outputEncryptionKey.data(), KeySize);
}

bool ServerAccessPolicy::operator<(const ServerAccessPolicy& other) const
{
    if (serverIp != other.serverIp)
        return serverIp < other.serverIp;
    // The greater mask value sorts first: for one address, 0xFFFFFF00 comes before 0xFFFF0000.
    if (serverSubnetMask != other.serverSubnetMask)
        return serverSubnetMask > other.serverSubnetMask;
    return protocol < other.protocol;
}

} // namespace quilox
