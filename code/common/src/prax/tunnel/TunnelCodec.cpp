#include "tunnel/TunnelCodec.h"

#include "packet/EthRequest.h"
#include "packet/TunnelRecognizer.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelHeaders.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeOutput {
    void operator()(void* p) const { std::free(p); }
};
using LibraryOutput = std::unique_ptr<uint8_t, FreeOutput>;

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

CryptoState* hashHandle(const S_BSAD* sa, uint32_t worker) {
    return sa->hashHandles == nullptr ? nullptr : sa->hashHandles[worker];
}

CryptoState* cipherHandle(const S_BSAD* sa, uint32_t worker) {
    return sa->cipherHandles == nullptr ? nullptr : sa->cipherHandles[worker];
}

// HMAC of `data` into `icv`; the finishing call always runs so the handle starts afresh.
bool computeIcv(CryptoState* hash, const uint8_t* data, std::size_t length, uint8_t* icv,
                uint32_t icvLength) {
    void* output = nullptr;
    int32_t outputLength = 0;
    const int32_t update = CryptoTransform(hash, data, static_cast<int32_t>(length), &output, &outputLength);
    std::free(output);
    output = nullptr;
    outputLength = 0;
    const int32_t finish = CryptoTransform(hash, nullptr, 0, &output, &outputLength);
    LibraryOutput digest(static_cast<uint8_t*>(output));
    if (update != CRYPTO_SUCCESS || finish != CRYPTO_SUCCESS || digest == nullptr ||
        outputLength != static_cast<int32_t>(icvLength)) {
        return false;
    }
    std::memcpy(icv, digest.get(), icvLength);
    return true;
}

// IV: one block of zeros whose first four bytes are the sequence number as sent.
bool setIv(CryptoState* cipher, uint32_t blockSize, const uint8_t* sequenceLe) {
    uint8_t iv[PRAX_MAX_BLOCK] = {};
    std::memcpy(iv, sequenceLe, std::min<uint32_t>(4, blockSize));
    int32_t length = static_cast<int32_t>(blockSize);
    return CryptoControl(cipher, CRYPTO_SET, CRYPTO_CMD_IV, iv, &length) == CRYPTO_SUCCESS;
}

// CBC over `length` bytes at `data` into a library buffer of the same length.
LibraryOutput cbc(CryptoState* cipher, const uint8_t* data, std::size_t length) {
    void* output = nullptr;
    int32_t outputLength = 0;
    const int32_t status = CryptoTransform(cipher, data, static_cast<int32_t>(length), &output, &outputLength);
    LibraryOutput result(static_cast<uint8_t*>(output));
    if (status != CRYPTO_SUCCESS || outputLength != static_cast<int32_t>(length)) {
        result.reset();
    }
    return result;
}

bool validSizes(const S_BSAD* sa, bool withCipher) {
    return sa->icvLength != 0 && sa->icvLength <= PRAX_MAX_ICV &&
           (!withCipher || (sa->blockSize != 0 && sa->blockSize <= PRAX_MAX_BLOCK));
}

// The worker's handles of the association; a non-OK result when they cannot be used.
E_PRAX_ERROR workerHandles(const S_BSAD* sa, uint32_t worker, CryptoState*& hash, CryptoState*& cipher,
                           E_PRAX_ERROR cipherFailure) {
    if (sa == nullptr) {
        return PRAX_INVALID_CRYPTO_HANDLE;
    }
    hash = hashHandle(sa, worker);
    if (hash == nullptr) {
        return PRAX_INVALID_HASHKEY_HANDLE;
    }
    cipher = cipherHandle(sa, worker);
    if (!validSizes(sa, cipher != nullptr)) {
        return cipher == nullptr ? PRAX_ENCRYPT_HMAC_ERR : cipherFailure;
    }
    return OK;
}

}  // namespace

E_PRAX_ERROR EncapsulatePRAXPacket(S_BSAD* sa, const uint8_t* payload, std::size_t payloadLength,
                                   uint8_t* out, std::size_t outCapacity, std::size_t* outLength,
                                   uint32_t worker, uint16_t uncompressedLength, bool type3) {
    *outLength = 0;
    CryptoState* hash = nullptr;
    CryptoState* cipher = nullptr;
    const E_PRAX_ERROR usable = workerHandles(sa, worker, hash, cipher, PRAX_ENCRYPT_ERR);
    if (usable != OK) {
        return usable;
    }
    std::size_t bodyLength = payloadLength + 2;
    if (cipher != nullptr) {
        bodyLength = (bodyLength + sa->blockSize - 1) / sa->blockSize * sa->blockSize;
    }
    if (PRAX_TUNNEL_HEADER + bodyLength + sa->icvLength > outCapacity) {
        return PRAX_BUFFER_NOT_ENOUGH;
    }
    out[0] = type3 ? 3 : 1;
    putLe16(out + 1, uncompressedLength);
    out[3] = 0;
    putLe32(out + 4, sa->spi);
    putLe32(out + 8, sa->sequence);

    uint8_t* body = out + PRAX_TUNNEL_HEADER;
    const std::size_t padCount = bodyLength - payloadLength - 2;
    std::memcpy(body, payload, payloadLength);
    std::memset(body + payloadLength, 0, padCount);
    body[bodyLength - 2] = static_cast<uint8_t>(padCount);
    body[bodyLength - 1] = PRAX_NEXT_HEADER;
    if (cipher != nullptr) {
        if (!setIv(cipher, sa->blockSize, out + 8)) {
            return PRAX_SET_IV_ERR;
        }
        LibraryOutput ciphertext = cbc(cipher, body, bodyLength);
        if (ciphertext == nullptr) {
            return PRAX_ENCRYPT_ERR;
        }
        std::memcpy(body, ciphertext.get(), bodyLength);
    }
    const std::size_t signedLength = PRAX_TUNNEL_HEADER + bodyLength;
    if (!computeIcv(hash, out, signedLength, out + signedLength, sa->icvLength)) {
        return PRAX_ENCRYPT_HMAC_ERR;
    }
    *outLength = signedLength + sa->icvLength;
    return OK;
}

E_PRAX_ERROR DecapsulatePRAXPacket(S_BSAD* sa, const uint8_t* tunnel, std::size_t tunnelLength,
                                   uint8_t* out, std::size_t outCapacity, std::size_t* outLength,
                                   uint32_t worker) {
    *outLength = 0;
    CryptoState* hash = nullptr;
    CryptoState* cipher = nullptr;
    const E_PRAX_ERROR usable = workerHandles(sa, worker, hash, cipher, PRAX_DECRYPT_ERR);
    if (usable != OK) {
        return usable;
    }
    if (tunnelLength < PRAX_TUNNEL_HEADER + sa->icvLength + 2) {
        return PRAX_INVALID_PAYLOAD_LENGTH;
    }
    if ((tunnel[0] & 0x0F) != 1) {
        return PRAX_INVALID_PAYLOAD_TYPE;
    }
    const std::size_t signedLength = tunnelLength - sa->icvLength;
    uint8_t icv[PRAX_MAX_ICV];
    if (!computeIcv(hash, tunnel, signedLength, icv, sa->icvLength)) {
        return PRAX_ENCRYPT_HMAC_ERR;
    }
    if (CRYPTO_memcmp(icv, tunnel + signedLength, sa->icvLength) != 0) {
        return PRAX_INTEGRITY_ERR;
    }

    const uint8_t* body = tunnel + PRAX_TUNNEL_HEADER;
    const std::size_t bodyLength = signedLength - PRAX_TUNNEL_HEADER;
    if (cipher == nullptr) {
        if (body[bodyLength - 1] != PRAX_NEXT_HEADER) {
            return PRAX_INVALID_NEXT_HEADER;
        }
        if (body[bodyLength - 2] != 0) {
            return PRAX_INVALID_PAD_LEN;
        }
        const std::size_t innerLength = bodyLength - 2;
        if (innerLength > outCapacity) {
            return PRAX_BUFFER_NOT_ENOUGH;
        }
        std::memmove(out, body, innerLength);
        *outLength = innerLength;
        return OK;
    }

    if (bodyLength > outCapacity) {
        return PRAX_BUFFER_NOT_ENOUGH;
    }
    const uint32_t blockSize = sa->blockSize;
    if (bodyLength % blockSize != 0) {
        return PRAX_INVALID_PAYLOAD_LENGTH;
    }
    if (!setIv(cipher, blockSize, tunnel + 8)) {
        return PRAX_SET_IV_ERR;
    }
    LibraryOutput plaintext = cbc(cipher, body, bodyLength);
    if (plaintext == nullptr) {
        return PRAX_DECRYPT_ERR;
    }
    const uint8_t* plain = plaintext.get();
    if (plain[bodyLength - 1] != PRAX_NEXT_HEADER) {
        return PRAX_INVALID_NEXT_HEADER;
    }
    const std::size_t padCount = plain[bodyLength - 2];
    if (padCount >= blockSize || padCount + 2 > bodyLength) {
        return PRAX_INVALID_PAD_LEN;
    }
    const std::size_t innerLength = bodyLength - padCount - 2;
    for (std::size_t i = innerLength; i < bodyLength - 2; ++i) {
        if (plain[i] != 0) {
            return PRAX_INVALID_PAD_BYTE_CONTENT;
        }
    }
    std::memcpy(out, plain, innerLength);
    *outLength = innerLength;
    return OK;
}

E_PRAX_ERROR EncapsulateEthernetPacket(QCompress* compressor, S_BSAD* sa, uint8_t compression,
                                       _ETH_REQUEST* request, uint32_t worker, uint16_t portOffset,
                                       bool type3) {
    if (request == nullptr || request->frame == nullptr) {
        return PRAX_INVALID_IP_LENGTH;
    }
    uint8_t* packet = RequestPacket(request);
    const std::size_t captured = RequestCapturedLength(request);
    if (captured < 20) {
        return PRAX_INVALID_IP_LENGTH;
    }
    const std::size_t innerLength = GetIpTotalLength(request);
    if (innerLength < 20 || innerLength > captured) {
        return PRAX_INVALID_IP_LENGTH;
    }

    const uint8_t* payload = packet;
    std::size_t payloadLength = innerLength;
    uint16_t uncompressedLength = 0;
    if (compression == 1 && innerLength >= PRAX_COMPRESS_MIN && compressor != nullptr &&
        compressor->ready()) {
        std::size_t compressedLength = 0;
        if (compressor->compress(packet, innerLength, compressor->compressBuffer(), compressedLength) &&
            compressedLength < innerLength) {
            payload = compressor->compressBuffer();
            payloadLength = compressedLength;
            uncompressedLength = static_cast<uint16_t>(innerLength);
        }
    }

    uint8_t area[PRAX_IP_HEADER + PRAX_UDP_HEADER + PRAX_WORK_AREA];
    uint8_t* tunnel = area + PRAX_IP_HEADER + PRAX_UDP_HEADER;
    std::size_t tunnelLength = 0;
    E_PRAX_ERROR result = EncapsulatePRAXPacket(sa, payload, payloadLength, tunnel, PRAX_WORK_AREA,
                                                &tunnelLength, worker, uncompressedLength, type3);
    if (result != OK) {
        return result;
    }
    const std::size_t outerLength = PRAX_IP_HEADER + PRAX_UDP_HEADER + tunnelLength;
    if (ETH_HEADER_SIZE + outerLength > PRAX_MAX_FRAME) {
        return PRAX_ETHERNET_LONG_PAYLOAD;
    }
    sa->udp.srcPort = tunnelPortWithOffset(sa->udp.srcPort, portOffset);
    if (GenUDPHeader(&sa->udp, tunnel, tunnelLength, area + PRAX_IP_HEADER) != 0) {
        return PRAX_INVALID_UDP_LENGTH;
    }
    if (GenIPHeader(&sa->ip, area + PRAX_IP_HEADER, PRAX_UDP_HEADER + tunnelLength, area) != 0) {
        return PRAX_INVALID_IP_LENGTH;
    }
    std::memcpy(packet, area, outerLength);
    request->frame->frameLength = static_cast<uint32_t>(outerLength + ETH_HEADER_SIZE);
    return OK;
}

E_PRAX_ERROR DecapsulateEthernetPacket(QCompress* compressor, S_BSAD* sa, uint8_t compression,
                                       _ETH_REQUEST* request, uint32_t worker,
                                       uint16_t uncompressedLength) {
    if (request == nullptr || request->frame == nullptr) {
        return PRAX_INVALID_IP_LENGTH;
    }
    uint8_t* packet = RequestPacket(request);
    const std::size_t captured = RequestCapturedLength(request);
    if (captured < PRAX_IP_HEADER + PRAX_UDP_HEADER) {
        return PRAX_INVALID_IP_LENGTH;
    }
    const std::size_t headerLength = GetIpHeaderLength(request);
    const std::size_t totalLength = GetIpTotalLength(request);
    if ((packet[0] >> 4) != 4 || headerLength < PRAX_IP_HEADER || totalLength > captured ||
        totalLength < headerLength + PRAX_UDP_HEADER) {
        return PRAX_INVALID_IP_LENGTH;
    }
    const uint8_t* tunnel = packet + headerLength + PRAX_UDP_HEADER;
    const std::size_t tunnelLength = totalLength - headerLength - PRAX_UDP_HEADER;

    uint8_t inner[PRAX_INNER_CAPACITY];
    std::size_t innerLength = 0;
    E_PRAX_ERROR result = DecapsulatePRAXPacket(sa, tunnel, tunnelLength, inner, sizeof inner,
                                                &innerLength, worker);
    if (result != OK) {
        return result;
    }
    if (innerLength > PRAX_INNER_CAPACITY) {
        return PRAX_INVALID_PAYLOAD_LENGTH;
    }
    const uint8_t* body = inner;
    std::size_t bodyLength = innerLength;
    if (uncompressedLength != 0 && uncompressedLength != innerLength) {
        if (compression == 1) {
            if (compressor == nullptr || !compressor->decompress(inner, innerLength, uncompressedLength)) {
                return PRAX_INVALID_PAYLOAD_LENGTH;
            }
            body = compressor->decompressBuffer();
            bodyLength = compressor->decompressedLength();
        } else {
            bodyLength = std::min<std::size_t>(uncompressedLength, innerLength);
        }
    }
    std::memset(packet, 0, ETH_PACKET_AREA);
    if (bodyLength < ETH_PACKET_AREA) {
        std::memcpy(packet, body, bodyLength);
        request->frame->frameLength = static_cast<uint32_t>(bodyLength + ETH_HEADER_SIZE);
    }
    return OK;
}
