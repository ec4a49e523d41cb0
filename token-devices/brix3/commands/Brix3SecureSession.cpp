#include "commands/Brix3SecureSession.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3Levels.h"
#include "library/Brix3Library.h"
#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Brix3SecureMessaging.h"
#include "transport/LittleEndian.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>

namespace Brix3 {

namespace {

constexpr std::size_t kAuthenticationBytes = 64;

SmRecord& recordOf(DeviceContext* context)
{
    return context->slot->sm[context->channel];
}

bool deriveSessionKeys(SmRecord& record)
{
    for (int i = 0; i < 32; ++i) {
        record.tokenRandom[i] ^= record.hostRandom[i];
    }
    unsigned char input[33];
    std::memcpy(input, record.tokenRandom, 32);
    for (int i = 1; i <= 8; ++i) {
        input[32] = static_cast<unsigned char>(i);
        unsigned int length = 0;
        if (EVP_Digest(input, sizeof input, record.keys + 16 * (i - 1), &length, EVP_md5(), nullptr) != 1) {
            OPENSSL_cleanse(input, sizeof input);
            return false;
        }
    }
    OPENSSL_cleanse(input, sizeof input);
    return true;
}

void switchOff(DeviceContext* context)
{
    context->smClass = 0;
    context->smResponse = false;
    if (context->slot) {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        recordOf(context).wipe();
    }
}

} // namespace

Status SCSetSMState(std::uint8_t mode, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    const Status status = exchange(
        context, buildCommand(commandClass(*context, false), 0x22, static_cast<unsigned char>(mode | 1), 0, nullptr, 0, 0),
        0, nullptr, nullptr);
    if (status != kCardSuccess) {
        return status;
    }
    if (mode == 0x10 || mode == 0x30) {
        context->smClass = context->channel < 4 ? 0x08 : 0x20;
    } else if (mode == 0 || mode == 0x20) {
        context->smClass = 0;
    }
    if (mode == 0x20 || mode == 0x30) {
        context->smResponse = true;
    } else if (mode == 0 || mode == 0x10) {
        context->smResponse = false;
    }
    return status;
}

Status SCMutualAuthenticate(const unsigned char* key, std::size_t keyLength, std::uint8_t keyReference,
                            std::uint8_t algorithm, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    const std::size_t needed = algorithmKeyLength(algorithm);
    if (needed == 0) {
        return kInvalidCase;
    }
    if (keyLength != needed) {
        return kWrongKeyLength;
    }
    const auto& host = LibrarySettings().hostIdentifier();
    if (!host) {
        // Without the issuer's host identifier no token can be authenticated.
        return kMutualAuthenticationFailed;
    }
    unsigned char block[kAuthenticationBytes];
    unsigned char stamp[8];
    {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        SmRecord& record = recordOf(context);
        if (RAND_bytes(record.hostRandom, sizeof record.hostRandom) != 1) {
            return kNoRandom;
        }
        record.algorithm = algorithm;
        const auto now = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        for (int i = 0; i < 8; ++i) {
            record.timeStamp[i] = static_cast<unsigned char>(now >> (8 * i));
        }
        std::memcpy(stamp, record.timeStamp, 8);
        std::memcpy(block, record.timeStamp, 8);
        std::memcpy(block + 8, host->data(), 8);
        std::memcpy(block + 16, record.challenge, 8);
        std::memcpy(block + 24, context->slot->serial, 8);
        std::memcpy(block + 32, record.hostRandom, 32);
    }
    unsigned char sealed[kAuthenticationBytes];
    Status status = cbcZeroIv(algorithm, key, block, sizeof block, sealed, true);
    OPENSSL_cleanse(block, sizeof block);
    if (status != kSuccess) {
        return status;
    }
    unsigned char answer[kAuthenticationBytes + 16];
    std::size_t got = sizeof answer;
    status = exchange(context,
                      buildCommand(commandClass(*context, false), 0x82, algorithm, keyReference, sealed, sizeof sealed,
                                   kAuthenticationBytes),
                      kAuthenticationBytes, answer, &got);
    if (status == kBufferTooSmall) {
        return kMutualAuthenticationFailed;
    }
    if (got == 0 || status != kCardSuccess) {
        return status;
    }
    if (got < kAuthenticationBytes) {
        OPENSSL_cleanse(answer, sizeof answer);
        return kMutualAuthenticationFailed;
    }
    unsigned char plain[kAuthenticationBytes];
    status = cbcZeroIv(algorithm, key, answer, kAuthenticationBytes, plain, false);
    OPENSSL_cleanse(answer, sizeof answer);
    if (status != kSuccess || !authenticationAnswerMatches(plain, stamp, host->data())) {
        OPENSSL_cleanse(plain, sizeof plain);
        return status != kSuccess ? status : kMutualAuthenticationFailed;
    }
    bool derived = false;
    {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        SmRecord& record = recordOf(context);
        std::memcpy(record.tokenRandom, plain + 32, 32);
        derived = deriveSessionKeys(record);
        record.counter = getLe32(record.timeStamp + 4) ^ getLe32(record.challenge + 4);
    }
    OPENSSL_cleanse(plain, sizeof plain);
    return derived ? kCardSuccess : kMutualAuthenticationFailed;
}

Status StartSecureMessaging(std::uint8_t userType, const unsigned char* key, std::size_t keyLength,
                            std::uint8_t algorithm, DeviceContext* context, void*)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (key == nullptr || keyLength == 0 || algorithm == 0) {
        return kBadArgument;
    }
    if (userType > 3) {
        return kInvalidCase;
    }
    if (!LibrarySettings().hostIdentifier()) {
        return kMutualAuthenticationFailed;
    }
    if (const Status locked = SCLock(context); locked != kSuccess) {
        return locked;
    }
    Status status = kSuccess;
    if (context->smClass != 0) {
        status = StopSecureMessaging(context);
    }
    unsigned char challenge[8] = {};
    unsigned char serial[8] = {};
    if (status == kSuccess || status == kCardSuccess) {
        status = SCGetChallenge(challenge, sizeof challenge, context);
    }
    if (status == kCardSuccess) {
        status = SCGetSerialNumber(serial, sizeof serial, context);
    }
    if (status == kCardSuccess) {
        status = selectLevelFile(context, userType, 0xFFF2);
    }
    if (status == kSuccess) {
        status = SCMutualAuthenticate(key, keyLength, 0x81, algorithm, context);
    }
    if (status == kCardSuccess) {
        status = SCSetSMState(0x30, context);
    }
    SCUnlock(context);
    Brix_errCode = status;
    if (status != kCardSuccess) {
        switchOff(context);
        return status;
    }
    return kSuccess;
}

Status StopSecureMessaging(DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (context->smClass == 0 && !context->smResponse) {
        return kSecureMessagingStopped;
    }
    const Status status = SCSetSMState(0, context);
    Brix_errCode = status;
    if (status != kCardSuccess) {
        return status;
    }
    switchOff(context);
    return kSuccess;
}

} // namespace Brix3
