#pragma once

#include "Brix3Api.h"

namespace Brix3 {

class CBrix;

// Key, cryptography and random functions of an open CBrix; created and owned by it.
class CBrix3Crypto
{
public:
    CBrix3Crypto(DeviceContext** handle, Status status, void* appContext);

    Status Hash(std::uint8_t algorithm, const unsigned char* data, std::size_t length, unsigned char* digest,
                std::size_t* digestLength);
    Status Hmac(_KeyType keyType, std::uint8_t keyIndex, std::uint8_t algorithm, const unsigned char* data,
                std::size_t length, unsigned char* mac, std::size_t* macLength);
    Status SetKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength);
    Status DeleteKey(_AccessType accessType, std::uint8_t keyIndex);
    Status Encrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                   std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
                   std::size_t* outputLength);
    Status Decrypt(_KeyType keyType, std::uint8_t algorithm, std::uint8_t keyIndex, const unsigned char* iv,
                   std::size_t ivLength, const unsigned char* input, std::size_t inputLength, unsigned char* output,
                   std::size_t* outputLength);
    Status GetAsymmetricKeyInfo(_AsymmetricKeyInfo* info);
    Status GetRandomNumber(unsigned char* buffer, std::size_t length);
    Status GenerateKey(_AccessType accessType, std::uint8_t keyIndex, const unsigned char* key, std::size_t keyLength);

private:
    Status status;
    DeviceContext** handle;
    void* appContext;
};

// One library handle, keeping the library initialised for its lifetime. Every method returns
// the initialisation status when that failed, else the library function's result.
class CBrix
{
public:
    CBrix();
    ~CBrix();
    CBrix(const CBrix&) = delete;
    CBrix& operator=(const CBrix&) = delete;

    Status status() const { return initStatus; }
    CBrix3Crypto* Crypto() { return crypto; }

    Status GetModuleCount(std::uint32_t* count);
    Status GetSerialNumber(unsigned char* buffer, std::size_t size);
    Status GetRemainingMemorySize(unsigned char* buffer, std::size_t size);
    Status GetModuleInfo(_ModuleInfo* info);
    const char* GetErrorText(Status code);
    Status GetLibVersion(_Version* version);
    Status SetModuleName(const unsigned char* name, std::size_t length);
    Status GetModuleName(unsigned char* buffer, std::size_t* length);
    Status OpenDevice(std::uint8_t moduleIndex, std::uint8_t channelType, _UserType userType, const unsigned char* key,
                      std::size_t keyLength, std::uint8_t algorithm);
    Status CloseDevice();
    Status SetAttachCallback(Brix3Callback callback, void* context);
    Status SetDetachCallback(Brix3Callback callback, void* context);
    Status ListAllModules(std::uint8_t* indexes, std::uint32_t* count);
    Status GetMemoryVolumes(_MemoryVolumes* volumes);
    Status GetSymmetricKeyCount(_SymKeyCount* count);
    Status ReadMemory(_MemoryType memoryType, std::uint16_t offset, unsigned char* buffer, std::uint16_t length);
    Status WriteMemory(_MemoryType memoryType, std::uint16_t offset, const unsigned char* data, std::uint16_t length);
    Status ChangePIN(_UserType userType, const char* oldPin, const char* newPin);
    Status ChangeUnblockPIN(_UserType userType, const char* oldPuk, const char* newPuk);
    Status ResetRetryCounter(_UserType userType, const char* puk, const char* newPin);
    Status LogIn(_UserType userType, const char* pin);
    Status GetPINRetryLeft(_UserType userType, std::uint32_t* count);
    Status LogOut();
    Status StartSecureMessaging(_UserType userType, const unsigned char* key, std::size_t keyLength,
                                std::uint8_t algorithm);
    Status StopSecureMessaging();
    Status ChangeOperationMode(std::int16_t mode);
    Status GetStatus(std::int16_t* first, std::int16_t* second);

private:
    Status initStatus = 0;
    DeviceContext* handle = nullptr;
    void* appContext = nullptr;
    CBrix3Crypto* crypto = nullptr;
    bool initialised = false;
};

} // namespace Brix3
