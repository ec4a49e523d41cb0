// Security association of one policy entry and its set-up through the cipher library.
#pragma once

#include "packet/PraxError.h"

#include <CryptoLibrary.h>

#include <cstdint>

struct S_IPPARAM {
    uint32_t srcAddr;  // network order
    uint32_t dstAddr;
};

struct S_UDPPARAM {
    uint16_t srcPort;  // network order
    uint16_t dstPort;
};

// Handles are per worker: the worker index selects the handle and must be below the worker
// count given to the set-up. The arrays come from calloc; whoever discards the association
// closes the non-null handles and frees both arrays.
struct S_BSAD {
    uint32_t spi;       // host order, sent little-endian
    uint32_t sequence;  // sending: last number sent; receiving: highest accepted
    CryptoState** cipherHandles;  // null handle: no encryption
    CryptoState** hashHandles;
    uint32_t blockSize;
    uint32_t icvLength;
    S_IPPARAM ip;
    S_UDPPARAM udp;
};

// Keys of a policy entry are this long; longer key lengths are refused.
constexpr int32_t PRAX_KEY_BYTES = 64;
// Largest block and digest the packet path handles.
constexpr uint32_t PRAX_MAX_BLOCK = 64;
constexpr uint32_t PRAX_MAX_ICV = 64;

// Open and key one hash handle and, with a cipher name, one CBC cipher handle per worker.
// 1 on success; 7 without a hash name; else the first failing library status.
int32_t InitSAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                const char* hashName, const unsigned char* hashKey, uint32_t workerCount);
int32_t InitESAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                 const char* hashName, const unsigned char* hashKey, uint32_t workerCount);
// As InitSAD, then every cipher handle decrypts.
int32_t InitDSAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                 const char* hashName, const unsigned char* hashKey, uint32_t workerCount);

// Raises the sending sequence number atomically and returns the new value in `next`. The
// number stops at 0xFFFFFFFF: once it is reached every further packet is refused with
// PRAX_SEQUENCE_EXHAUSTED, since a wrap would repeat IVs under the same key.
E_PRAX_ERROR IncrementSendSequence(S_BSAD* sa, uint32_t* next);

// Registered names and ids (null when the library does not know the id; 0 for an unknown
// name). `buffer` holds CRYPTO_ALG_NAME_SIZE bytes.
const char* GetEncAlgName(unsigned int id, char* buffer);
const char* GetHashAlgName(unsigned int id, char* buffer);
unsigned int GetHashAlgCode(const char* name);
