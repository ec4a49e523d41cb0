/*
 * Declares the calls by which an application gets a handle, opens a token, logs in and works with
 * its memory and keys. CreateHandle yields the DeviceContext that later calls take, and OpenDevice
 * names the module to use with it. CloseDevice and ReleaseHandle are the counterparts of these two
 * steps. Results come back through pointer parameters, so the return value carries the status
 * alone.
 */
#pragma once

// The Brix3 library's operations. Each takes the device context last, returns 0 for success,
// a library code or the card's status word.

#include "commands/Brix3SecureSession.h"
#include "library/Brix3Context.h"
#include "library/Brix3Types.h"
#include "operations/Brix3KeyPairs.h"
#include "status/Brix3Codes.h"
#include "status/Brix3ErrorText.h"

#include <cstddef>
#include <cstdint>

namespace Brix3 {

Status GetModuleCount(std::uint32_t* count);
Status ListAllModules(std::uint8_t* indexes, std::uint32_t* count);
// The last status word of this call, like that of the memory-size, PIN-retry and operation-mode
// calls, is also kept in Brix_errCode. That value is shared by the whole process, so a call on
// another context can replace it.
Status GetSerialNumber(unsigned char* buffer, std::size_t size, DeviceContext* context);
Status GetRemainingMemorySize(unsigned char* buffer, std::size_t size, DeviceContext* context);
Status SetModuleName(const unsigned char* name, std::size_t length, DeviceContext* context);
Status GetModuleName(unsigned char* buffer, std::size_t* length, DeviceContext* context);
Status GetModuleInfo(_ModuleInfo* info, DeviceContext* context);
Status GetLibVersion(_Version* version);
Status CreateHandle(DeviceContext** handle);
Status ReleaseHandle(DeviceContext* handle);
// Callbacks run on the CallbackDispatcher's thread, not on the caller's, so what userData points
// to must stay valid and be usable from there.
Status SetAttachCallback(Brix3Callback callback, void* userData, DeviceContext* context);
Status SetDetachCallback(Brix3Callback callback, void* userData, DeviceContext* context);

// channelType is a plain byte that takes the _ChannelType values, 0 for basic and 1 for logical.
// Here appContext follows the device context, as it does in GetRandomNumber.
Status OpenDevice(std::uint8_t moduleIndex, std::uint8_t channelType, _UserType userType, const unsigned char* key,
                  std::size_t keyLength, std::uint8_t algorithm, DeviceContext* context, void* appContext);
Status CloseDevice(DeviceContext* context);

// PINs and PUKs are passed without a length, so they are zero-terminated strings, unlike the keys
// below.
Status LogIn(_UserType userType, const char* pin, DeviceContext* context);
Status GetPINRetryLeft(_UserType userType, DeviceContext* context, std::uint32_t* count);
Status ChangePIN(_UserType userType, const char* oldPin, const char* newPin, DeviceContext* context);
Status ChangeUnblockPIN(_UserType userType, const char* oldPuk, const char* newPuk, DeviceContext* context);
Status ResetRetryCounter(_UserType userType, const char* puk, const char* newPin, DeviceContext* context);
Status LogOut(DeviceContext* context);

// Offset and length are 16 bits wide, so one call covers at most 65535 bytes.
Status ReadMemory(_MemoryType memoryType, std::uint16_t offset, unsigned char* buffer, std::uint16_t length,
                  DeviceContext* context);
Status WriteMemory(_MemoryType memoryType, std::uint16_t offset, const unsigned char* data, std::uint16_t length,
                   DeviceContext* context);
Status GetMemoryVolumes(_MemoryVolumes* volumes, DeviceContext* context);
Status GetSymmetricKeyCount(_SymKeyCount* count, DeviceContext* context);

Status SetKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength,
              DeviceContext* context);
Status DeleteKey(_AccessType accessType, std::uint8_t keyIndex, DeviceContext* context);
Status GenerateKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* buffer, std::size_t length,
                   DeviceContext* context);
Status Encrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
               std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
               std::size_t* outputLength, DeviceContext* context);
Status Decrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
               std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
               std::size_t* outputLength, DeviceContext* context);
// keyIndex comes before algorithm here, but after it in Encrypt and Decrypt. Both are
// std::uint8_t, so swapped arguments compile without a warning.
Status Hmac(_KeyType keyType, std::uint8_t keyIndex, std::uint8_t algorithm, const unsigned char* data,
            std::size_t length, unsigned char* mac, std::size_t* macLength, DeviceContext* context);
Status Hash(std::uint8_t algorithm, const unsigned char* data, std::size_t length, unsigned char* digest,
            std::size_t* digestLength, DeviceContext* context);
Status GetRandomNumber(unsigned char* buffer, std::size_t length, DeviceContext* context, void* appContext);
Status GetAsymmetricKeyInfo(_AsymmetricKeyInfo* info, DeviceContext* context);
Status ChangeOperationMode(std::int16_t mode, DeviceContext* context);
Status GetStatus(std::int16_t* first, std::int16_t* second, DeviceContext* context);

} // namespace Brix3
