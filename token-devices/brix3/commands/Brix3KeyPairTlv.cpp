#include "commands/Brix3KeyPairTlv.h"

#include "commands/Brix3Commands.h"

#include <openssl/crypto.h>

namespace Brix3 {

namespace {

void put(std::vector<unsigned char>& out, unsigned char tag, const unsigned char* value, std::size_t length)
{
    unsigned char ber[3];
    out.push_back(tag);
    out.insert(out.end(), ber, ber + encodeBerLength(length, ber));
    out.insert(out.end(), value, value + length);
}

Status codeOf(unsigned char tag)
{
    switch (tag) {
    case kTagAlgorithm:
        return kTlvAlgorithm;
    case kTagKeyLength:
        return kTlvKeyLength;
    case kTagPublicExponent:
        return kTlvPublicExponent;
    case kTagModulus:
        return kTlvModulus;
    case kTagPrivateExponent:
        return kTlvPrivateExponent;
    default:
        return kTlvPrimes;
    }
}

constexpr unsigned kPublicTags = 0x0F;
constexpr unsigned kAllTags = 0x7F;

// Walks the components into `parsed` and requires the tags of `required` (bit n = tag 0x80 + n).
Status parseComponents(const unsigned char* data, std::size_t size, unsigned required, _AsymmetricKey& parsed)
{
    unsigned seen = 0;
    std::size_t offset = 0;
    while (offset < size) {
        const unsigned char tag = data[offset++];
        std::size_t length = 0;
        if (tag < kTagAlgorithm || tag > kTagPrime2) {
            return kInvalidAsymmetricKey;
        }
        // The walk never reads past the received bytes.
        if (!ParseLengthBasedOnBER_TLV(data, size, &offset, &length)) {
            return codeOf(tag);
        }
        const unsigned char* value = data + offset;
        offset += length;
        switch (tag) {
        case kTagAlgorithm:
            if (length != 1) {
                return kTlvAlgorithm;
            }
            parsed.algorithm = value[0];
            break;
        case kTagKeyLength:
            if (length != 2) {
                return kTlvKeyLength;
            }
            parsed.keyBits = static_cast<std::uint16_t>(value[0] << 8 | value[1]);
            break;
        case kTagPublicExponent:
            parsed.publicExponent.assign(value, value + length);
            break;
        case kTagModulus:
            parsed.modulus.assign(value, value + length);
            break;
        case kTagPrivateExponent:
            parsed.privateExponent.assign(value, value + length);
            break;
        case kTagPrime1:
            parsed.prime1.assign(value, value + length);
            break;
        default:
            parsed.prime2.assign(value, value + length);
            break;
        }
        seen |= 1u << (tag - kTagAlgorithm);
    }
    for (unsigned char tag = kTagAlgorithm; tag <= kTagPrime2; ++tag) {
        const unsigned bit = 1u << (tag - kTagAlgorithm);
        if ((required & bit) != 0 && (seen & bit) == 0) {
            return codeOf(tag);
        }
    }
    return kSuccess;
}

} // namespace

Status CreateTLVKeyPair(const _AsymmetricKey& key, std::vector<unsigned char>& out)
{
    const struct
    {
        unsigned char tag;
        const std::vector<unsigned char>& value;
    } parts[] = {{kTagPublicExponent, key.publicExponent}, {kTagModulus, key.modulus},
                 {kTagPrivateExponent, key.privateExponent}, {kTagPrime1, key.prime1}, {kTagPrime2, key.prime2}};
    if (key.algorithm == 0) {
        return kTlvAlgorithm;
    }
    if (key.keyBits == 0) {
        return kTlvKeyLength;
    }
    for (const auto& part : parts) {
        if (part.value.empty() || part.value.size() > 0xFFFF) {
            return codeOf(part.tag);
        }
    }
    out.clear();
    put(out, kTagAlgorithm, &key.algorithm, 1);
    const unsigned char bits[2] = {static_cast<unsigned char>(key.keyBits >> 8), static_cast<unsigned char>(key.keyBits)};
    put(out, kTagKeyLength, bits, 2);
    for (const auto& part : parts) {
        put(out, part.tag, part.value.data(), part.value.size());
    }
    return kSuccess;
}

Status ParseTLVKeyPair(const unsigned char* data, std::size_t size, _AsymmetricKey& key)
{
    _AsymmetricKey parsed;
    const Status status = parseComponents(data, size, kAllTags, parsed);
    if (status == kSuccess) {
        key = std::move(parsed);
    }
    return status;
}

Status ParseTLVPublicKey(const unsigned char* data, std::size_t size, _PublicKey& key)
{
    _AsymmetricKey parsed;
    const Status status = parseComponents(data, size, kPublicTags, parsed);
    if (status == kSuccess) {
        key.algorithm = parsed.algorithm;
        key.keyBits = parsed.keyBits;
        key.publicExponent = parsed.publicExponent;
        key.modulus = parsed.modulus;
    }
    return status;
}

} // namespace Brix3
