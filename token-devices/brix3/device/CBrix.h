#pragma once

#include "device/CBrix3Crypto.h"
#include "operations/Brix3Api.h"

namespace Brix3 {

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
