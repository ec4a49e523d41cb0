#include "tunnel/SecurityAssociation.h"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace {

int32_t getInt(CryptoState* handle, int32_t command, int32_t& value) {
    int32_t length = sizeof value;
    return CryptoControl(handle, CRYPTO_GET, command, &value, &length);
}

int32_t setInt(CryptoState* handle, int32_t command, int32_t value) {
    int32_t length = sizeof value;
    return CryptoControl(handle, CRYPTO_SET, command, &value, &length);
}

// Reads the handle's key length and sets the key from `key` (PRAX_KEY_BYTES bytes).
int32_t setKey(CryptoState* handle, const unsigned char* key) {
    int32_t keyLength = 0;
    int32_t status = getInt(handle, CRYPTO_CMD_KEY_LENGTH, keyLength);
    if (status != CRYPTO_SUCCESS) {
        return status;
    }
    if (keyLength <= 0 || keyLength > PRAX_KEY_BYTES) {
        return CRYPTO_BAD_KEY_LENGTH;
    }
    if (key == nullptr) {
        return CRYPTO_NULL_KEY;
    }
    return CryptoControl(handle, CRYPTO_SET, CRYPTO_CMD_KEY, const_cast<unsigned char*>(key), &keyLength);
}

int32_t openHash(S_BSAD* sa, uint32_t worker, const char* hashName, const unsigned char* hashKey) {
    int32_t status = CryptoOpen(&sa->hashHandles[worker], hashName);
    if (status != CRYPTO_SUCCESS) {
        sa->hashHandles[worker] = nullptr;
        return status;
    }
    CryptoState* handle = sa->hashHandles[worker];
    int32_t icvLength = 0;
    if ((status = getInt(handle, CRYPTO_CMD_OUTPUT_LENGTH, icvLength)) != CRYPTO_SUCCESS) {
        return status;
    }
    if (icvLength <= 0 || static_cast<uint32_t>(icvLength) > PRAX_MAX_ICV) {
        return CRYPTO_NOT_SUPPORTED;
    }
    sa->icvLength = static_cast<uint32_t>(icvLength);
    if ((status = setInt(handle, CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_MAC)) != CRYPTO_SUCCESS) {
        return status;
    }
    return setKey(handle, hashKey);
}

int32_t openCipher(S_BSAD* sa, uint32_t worker, const char* cipherName, const unsigned char* cipherKey) {
    int32_t status = CryptoOpen(&sa->cipherHandles[worker], cipherName);
    if (status != CRYPTO_SUCCESS) {
        sa->cipherHandles[worker] = nullptr;
        return status;
    }
    CryptoState* handle = sa->cipherHandles[worker];
    int32_t blockSize = 0;
    if ((status = getInt(handle, CRYPTO_CMD_BLOCK_LENGTH, blockSize)) != CRYPTO_SUCCESS) {
        return status;
    }
    if (blockSize <= 0 || static_cast<uint32_t>(blockSize) > PRAX_MAX_BLOCK) {
        return CRYPTO_NOT_SUPPORTED;
    }
    sa->blockSize = static_cast<uint32_t>(blockSize);
    if ((status = setInt(handle, CRYPTO_CMD_MODE, CRYPTO_MODE_CBC)) != CRYPTO_SUCCESS ||
        (status = setInt(handle, CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_ENCRYPT)) != CRYPTO_SUCCESS) {
        return status;
    }
    return setKey(handle, cipherKey);
}

}  // namespace

int32_t InitSAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                const char* hashName, const unsigned char* hashKey, uint32_t workerCount) {
    if (sa == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    const std::size_t slots = workerCount == 0 ? 1 : workerCount;
    sa->cipherHandles = static_cast<CryptoState**>(std::calloc(slots, sizeof(CryptoState*)));
    sa->hashHandles = static_cast<CryptoState**>(std::calloc(slots, sizeof(CryptoState*)));
    if (sa->cipherHandles == nullptr || sa->hashHandles == nullptr) {
        return CRYPTO_NO_MEMORY;
    }
    if (hashName == nullptr || hashName[0] == '\0') {
        return CRYPTO_INVALID_PARAMETER;
    }
    const bool withCipher = cipherName != nullptr && cipherName[0] != '\0';
    for (uint32_t worker = 0; worker < workerCount; ++worker) {
        int32_t status = openHash(sa, worker, hashName, hashKey);
        if (status != CRYPTO_SUCCESS) {
            return status;
        }
        if (withCipher && (status = openCipher(sa, worker, cipherName, cipherKey)) != CRYPTO_SUCCESS) {
            return status;
        }
    }
    return CRYPTO_SUCCESS;
}

int32_t InitESAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                 const char* hashName, const unsigned char* hashKey, uint32_t workerCount) {
    return InitSAD(sa, cipherName, cipherKey, hashName, hashKey, workerCount);
}

int32_t InitDSAD(S_BSAD* sa, const char* cipherName, const unsigned char* cipherKey,
                 const char* hashName, const unsigned char* hashKey, uint32_t workerCount) {
    int32_t status = InitSAD(sa, cipherName, cipherKey, hashName, hashKey, workerCount);
    if (status != CRYPTO_SUCCESS) {
        return status;
    }
    for (uint32_t worker = 0; worker < workerCount; ++worker) {
        CryptoState* handle = sa->cipherHandles[worker];
        if (handle != nullptr &&
            (status = setInt(handle, CRYPTO_CMD_FUNCTION, CRYPTO_FUNCTION_DECRYPT)) != CRYPTO_SUCCESS) {
            return status;
        }
    }
    return CRYPTO_SUCCESS;
}

E_PRAX_ERROR IncrementSendSequence(S_BSAD* sa, uint32_t* next) {
    uint32_t current = __atomic_load_n(&sa->sequence, __ATOMIC_RELAXED);
    do {
        if (current == UINT32_MAX) {
            return PRAX_SEQUENCE_EXHAUSTED;
        }
    } while (!__atomic_compare_exchange_n(&sa->sequence, &current, current + 1, true,
                                          __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    *next = current + 1;
    if (*next == UINT32_MAX) {
        auto logger = spdlog::get("common");
        (logger ? logger : spdlog::default_logger())
            ->error("Sequence numbers of SPI {} are used up; the association sends no more packets",
                    sa->spi);
    }
    return OK;
}

const char* GetEncAlgName(unsigned int id, char* buffer) {
    return CryptoGetAlgName(id, buffer) == CRYPTO_SUCCESS ? buffer : nullptr;
}

const char* GetHashAlgName(unsigned int id, char* buffer) {
    return CryptoGetAlgName(id, buffer) == CRYPTO_SUCCESS ? buffer : nullptr;
}

unsigned int GetHashAlgCode(const char* name) {
    unsigned int id = 0;
    CryptoGetAlgID(name, &id);
    return id;
}
