/*
 * Seals plain commands into encrypted envelopes and opens the answers, using the session record of
 * the context's channel. An envelope is a CRC (4 bytes), a counter (4 bytes), the plain bytes, the
 * marker 0x80 and zeros up to the block size. PackApdu builds it and puts a new command header in
 * front; UnpackResp copies the record and lets unwrapWithKey decrypt, find the marker and compare
 * the CRC. The slot's mutex guards the counter step and the record copy.
 */
#include "securemessaging/Brix3SecureMessaging.h"

#include "securemessaging/Brix3Cipher.h"
#include "securemessaging/Crc32.h"
#include "transport/LittleEndian.h"

#include <openssl/crypto.h>

#include <cstring>

namespace Brix3 {

namespace {

// Callers check that slot is not null first; channel must be a valid index into sm.
SmRecord& recordOf(DeviceContext* context)
{
    return context->slot->sm[context->channel];
}

} // namespace

// The 9 is 4 CRC bytes, 4 counter bytes and the marker. With 16-byte blocks a 7-byte command fills
// 16 exactly, while 8 bytes need 17 and so take 32.
std::size_t envelopeLength(std::size_t length, std::size_t block)
{
    return (length + 9 + block - 1) / block * block;
}

// The 11 adds a two-byte status word to those 9, so an expected length of 0 still gives 16, and 6
// with 16-byte blocks gives 32.
std::size_t wrappedExpected(std::size_t expected, std::size_t block)
{
    return (expected + 11 + block - 1) / block * block;
}

Status PackApdu(std::vector<unsigned char>& command, std::size_t expected, DeviceContext* context)
{
    if (command.size() < 4 || !context->slot) {
        return kBadArgument;
    }
    SmRecord& record = recordOf(context);
    const std::size_t block = algorithmBlockSize(record.algorithm);
    const std::size_t length = command.size();
    const std::size_t n = envelopeLength(length, block);
    // Even a command that expects no data gets its status back in an envelope.
    const std::size_t wrappedLe = wrappedExpected(expected, block);
    // Both lengths must fit the two-byte fields of the extended form.
    if (n > 0xFFFF || wrappedLe > 0xFFFF) {
        return kLcTooBig;
    }
    std::vector<unsigned char> envelope(n, 0);
    putLe32(envelope.data(), crc32Register(command.data(), length));
    {
        // Reading and advancing under one lock keeps two threads from sealing with the same
        // counter. The value stays used even if the encryption below fails.
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        putLe32(envelope.data() + 4, record.counter);
        ++record.counter;
    }
    std::memcpy(envelope.data() + 8, command.data(), length);
    envelope[8 + length] = 0x80;
    std::vector<unsigned char> sealed(n);
    const Status status =
        cbcZeroIv(record.algorithm, record.keys, envelope.data(), n, sealed.data(), true);
    OPENSSL_cleanse(envelope.data(), envelope.size());
    if (status != kSuccess) {
        return status;
    }
    // The class byte is taken before the wipe. The real instruction and parameters travel inside
    // the envelope, so the outer ones are zero.
    const auto cla = static_cast<unsigned char>(command[0] | context->smClass);
    OPENSSL_cleanse(command.data(), command.size());
    command = {cla, 0x00, 0x00, 0x00};
    // Lc and Le must share one form, so either of them above 255 makes both extended. With 16-byte
    // blocks a 231-byte command gives n = 240 and stays short, but 232 bytes give 256, sent as 00
    // 01 00.
    const bool extended = n > 255 || wrappedLe > 255;
    if (extended) {
        command.push_back(0);
        command.push_back(static_cast<unsigned char>(n >> 8));
        command.push_back(static_cast<unsigned char>(n));
    } else {
        command.push_back(static_cast<unsigned char>(n));
    }
    command.insert(command.end(), sealed.begin(), sealed.end());
    if (extended) {
        command.push_back(static_cast<unsigned char>(wrappedLe >> 8));
        command.push_back(static_cast<unsigned char>(wrappedLe));
    } else {
        command.push_back(static_cast<unsigned char>(wrappedLe));
    }
    return kSuccess;
}

// On failure response and length keep their values, because the plain bytes are copied back after
// the last check has passed.
Status unwrapWithKey(std::uint8_t algorithm, const unsigned char* key, unsigned char* response, std::size_t* length)
{
    if (*length < 3) {
        return kUnpackUnusable;
    }
    const std::size_t block = algorithmBlockSize(algorithm);
    const std::size_t sealed = *length - 2;
    if (sealed == 0 || sealed % block != 0) {
        return kUnpackUnusable;
    }
    std::vector<unsigned char> plain(sealed);
    if (cbcZeroIv(algorithm, key, response, sealed, plain.data(), false) != kSuccess) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return kUnpackUnusable;
    }
    // Scanning back over zeros finds the marker without harming data that itself ends in zeros. If
    // 16 plain bytes hold CRC, counter, 90 00 80 and five zeros, marker stops at 11 and size is 2.
    std::size_t marker = sealed;
    while (marker > 0 && plain[marker - 1] == 0) {
        --marker;
    }
    // The marker follows the CRC, the counter and at least a status word.
    if (marker < 8 + 2 + 1 || plain[marker - 1] != 0x80) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return kUnpackUnusable;
    }
    const std::size_t size = marker - 1 - 8;
    if (crc32Register(plain.data() + 8, size) != getLe32(plain.data())) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return kUnpackUnusable;
    }
    std::memcpy(response, plain.data() + 8, size);
    *length = size;
    OPENSSL_cleanse(plain.data(), plain.size());
    return kSuccess;
}

Status UnpackResp(unsigned char* response, std::size_t* length, DeviceContext* context)
{
    if (!context->slot) {
        return kUnpackUnusable;
    }
    SmRecord record;
    {
        // Working on a copy lets the decryption run without the lock while another thread uses the
        // record; the copy holds keys and is wiped afterwards.
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        record = recordOf(context);
    }
    const Status status = unwrapWithKey(record.algorithm, record.keys, response, length);
    record.wipe();
    return status;
}

// Reads bytes 16 to 31 of plain, so at least 32 must be present, and 8 from each of the other two.
bool authenticationAnswerMatches(const unsigned char* plain, const unsigned char* timeStamp,
                                 const unsigned char* hostIdentifier)
{
    return std::memcmp(plain + 16, timeStamp, 8) == 0 && std::memcmp(plain + 24, hostIdentifier, 8) == 0;
}

} // namespace Brix3
