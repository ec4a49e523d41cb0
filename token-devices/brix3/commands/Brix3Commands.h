#pragma once

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brix3 {

constexpr std::size_t kMaxTransfer = 2048;
constexpr std::size_t kResponseBytes = 4096;

// The class byte of a command on the context's channel; `proprietary` sets bit 0x80.
unsigned char commandClass(const DeviceContext& context, bool proprietary);
// CLA INS P1 P2 [Lc data] [Le]: Lc and Le short below 256, else extended.
std::vector<unsigned char> buildCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                        const unsigned char* data, std::size_t lc, std::size_t le);
// Sends a built command (wrapped when secure messaging is on) and returns the status word;
// the data of the answer goes to `out` (capacity in `*outLength`, the length on return; both
// may be null when no data is wanted). 4127 empty answer, 4113 data beyond the capacity.
Status exchange(DeviceContext* context, std::vector<unsigned char> command, std::size_t expected, unsigned char* out,
                std::size_t* outLength);
// The same for a command whose answer has a fixed length: an answer of 0x9000 with fewer
// than `length` data bytes is a failure, 4127.
Status exchangeExact(DeviceContext* context, std::vector<unsigned char> command, std::size_t length,
                     unsigned char* out);

// BER-TLV length: the bytes written to out (1 to 3).
std::size_t encodeBerLength(std::size_t length, unsigned char* out);
// Reads a BER-TLV length at data[*offset] within `size`; advances offset. false when malformed.
bool ParseLengthBasedOnBER_TLV(const unsigned char* data, std::size_t size, std::size_t* offset, std::size_t* length);
// Finds `tag` in a file control parameter template (62 L ...) of `size` received bytes;
// copies its value (at most 16 bytes and `*valueLength`) and sets its length. false when absent
// or refused.
bool FindFCPTLVTag(const unsigned char* fcp, std::size_t size, unsigned char tag, unsigned char* value,
                   std::size_t* valueLength);
// Identifiers of a DIR LIST answer of `size` bytes, up to the first zero identifier.
std::vector<std::uint16_t> parseDirList(const unsigned char* data, std::size_t size);

Status SCSelectFile(unsigned char p1, const unsigned char* path, std::size_t length, unsigned char p2,
                    DeviceContext* context);
Status SCGetResponse(unsigned char* buffer, std::size_t* length, DeviceContext* context);
Status SCReadBinary(std::uint16_t offset, unsigned char* buffer, std::size_t length, DeviceContext* context);
Status SCUpdateBinary(std::uint16_t offset, const unsigned char* data, std::size_t length, DeviceContext* context);
Status SCReadRecord(unsigned char mode, unsigned char flags, unsigned char record, unsigned char* buffer,
                    std::size_t length, DeviceContext* context);
Status SCUpdateRecord(unsigned char mode, unsigned char flags, unsigned char record, const unsigned char* data,
                      std::size_t length, DeviceContext* context);
// Up to `count` identifiers into `ids`; `*received` bytes on return.
Status SCDirList(unsigned char* buffer, std::size_t count, std::size_t* received, DeviceContext* context);
Status SCDeleteFile(unsigned char p1, const unsigned char* id, std::size_t length, DeviceContext* context);
Status SCVerifyPIN(unsigned char reference, const unsigned char* pin, std::size_t length, DeviceContext* context);
Status SCVerifyUnblockPIN(unsigned char reference, const unsigned char* puk, std::size_t length,
                          DeviceContext* context);
Status SCGetPINRetryLeft(unsigned char reference, DeviceContext* context);
Status SCChangeRefData(unsigned char reference, const unsigned char* oldData, std::size_t oldLength,
                       const unsigned char* newData, std::size_t newLength, DeviceContext* context);
Status SCChangeUnblockRefData(unsigned char reference, const unsigned char* oldData, std::size_t oldLength,
                              const unsigned char* newData, std::size_t newLength, DeviceContext* context);
Status SCResetRetryCounter(unsigned char reference, const unsigned char* puk, std::size_t pukLength,
                           const unsigned char* newPin, std::size_t newLength, DeviceContext* context);
Status SCLogOut(DeviceContext* context);
Status SCGetChallenge(unsigned char* buffer, std::size_t length, DeviceContext* context);
Status SCSESet(const unsigned char* templ, std::size_t length, DeviceContext* context);
Status SCHash(const unsigned char* data, std::size_t length, unsigned char* digest, std::size_t* digestLength,
              DeviceContext* context);
Status SCComputeCryptographicChecksum(const unsigned char* data, std::size_t length, unsigned char* mac,
                                      std::size_t* macLength, DeviceContext* context);
Status SCEncrypt(const unsigned char* input, std::size_t length, unsigned char* output, std::size_t* outputLength,
                 DeviceContext* context);
Status SCDecrypt(const unsigned char* input, std::size_t length, unsigned char* output, std::size_t* outputLength,
                 DeviceContext* context);
Status SCGenerateKey(unsigned char mode, unsigned char flags, unsigned char record, const unsigned char* key,
                     std::size_t length, DeviceContext* context);
Status SCSetDFName(const unsigned char* name, std::size_t length, DeviceContext* context);
Status SCGetVersionInfo(unsigned char* buffer, DeviceContext* context);
Status SCGetSerialNumber(unsigned char* buffer, std::size_t size, DeviceContext* context);
Status SCGetRemainingMemorySize(unsigned char* buffer, std::size_t size, DeviceContext* context);
Status SCChangeOperationMode(std::int16_t mode, DeviceContext* context);
// `first` and `second` from a 0x91xx status.
Status SCGetStatus(std::int16_t* first, std::int16_t* second, DeviceContext* context);
Status SCKeepAlive(DeviceContext* context);
// P1 0 opens a channel (the context moves to it), 0x80 closes the context's channel.
Status SCManageChannel(unsigned char p1, DeviceContext* context);

} // namespace Brix3
