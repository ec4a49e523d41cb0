// FCP, BER-TLV, key-pair TLV and DIR LIST parsing on arbitrary answers.
#include "commands/Brix3Commands.h"
#include "commands/Brix3KeyPairTlv.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    unsigned char value[16];
    std::size_t length = data[0] % 17;
    if (Brix3::FindFCPTLVTag(data + 2, size - 2, data[1], value, &length) && length > 16) {
        __builtin_trap();
    }
    std::size_t offset = 0;
    while (offset < size) {
        std::size_t tlvLength = 0;
        if (!Brix3::ParseLengthBasedOnBER_TLV(data, size, &offset, &tlvLength) || tlvLength > size - offset) {
            break;
        }
        offset += tlvLength + 1;
    }
    Brix3::_AsymmetricKey key;
    if (Brix3::ParseTLVKeyPair(data, size, key) == 0 && key.modulus.size() > size) {
        __builtin_trap();
    }
    Brix3::_PublicKey publicKey;
    if (Brix3::ParseTLVPublicKey(data, size, publicKey) == 0 && publicKey.modulus.size() > size) {
        __builtin_trap();
    }
    if (Brix3::parseDirList(data, size).size() > size / 2) {
        __builtin_trap();
    }
    return 0;
}
