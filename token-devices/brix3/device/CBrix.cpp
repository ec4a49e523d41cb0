#include "device/CBrix.h"

#include "commands/Brix3SecureSession.h"
#include "library/Brix3Library.h"

namespace Brix3 {

CBrix::CBrix()
{
    initStatus = InitializeLibrary(nullptr);
    if (initStatus != 0) {
        return;
    }
    initialised = true;
    initStatus = CreateHandle(&handle);
    if (initStatus != 0) {
        handle = nullptr;
    }
    crypto = new CBrix3Crypto(&handle, initStatus, appContext);
}

CBrix::~CBrix()
{
    delete crypto;
    crypto = nullptr;
    if (handle != nullptr) {
        Brix3::CloseDevice(handle);
        ReleaseHandle(handle);
        handle = nullptr;
    }
    if (initialised) {
        FinalizeLibrary(appContext);
    }
}

#define BRIX3_CALL(call)                                                                                               \
    if (initStatus != 0) {                                                                                             \
        return initStatus;                                                                                             \
    }                                                                                                                  \
    return call

Status CBrix::GetModuleCount(std::uint32_t* count)
{
    BRIX3_CALL(Brix3::GetModuleCount(count));
}

Status CBrix::GetSerialNumber(unsigned char* buffer, std::size_t size)
{
    BRIX3_CALL(Brix3::GetSerialNumber(buffer, size, handle));
}

Status CBrix::GetRemainingMemorySize(unsigned char* buffer, std::size_t size)
{
    BRIX3_CALL(Brix3::GetRemainingMemorySize(buffer, size, handle));
}

Status CBrix::GetModuleInfo(_ModuleInfo* info)
{
    BRIX3_CALL(Brix3::GetModuleInfo(info, handle));
}

const char* CBrix::GetErrorText(Status code)
{
    return Brix3::GetErrorText(code);
}

Status CBrix::GetLibVersion(_Version* version)
{
    return Brix3::GetLibVersion(version);
}

Status CBrix::SetModuleName(const unsigned char* name, std::size_t length)
{
    BRIX3_CALL(Brix3::SetModuleName(name, length, handle));
}

Status CBrix::GetModuleName(unsigned char* buffer, std::size_t* length)
{
    BRIX3_CALL(Brix3::GetModuleName(buffer, length, handle));
}

Status CBrix::OpenDevice(std::uint8_t moduleIndex, std::uint8_t channelType, _UserType userType,
                         const unsigned char* key, std::size_t keyLength, std::uint8_t algorithm)
{
    BRIX3_CALL(Brix3::OpenDevice(moduleIndex, channelType, userType, key, keyLength, algorithm, handle, appContext));
}

Status CBrix::CloseDevice()
{
    BRIX3_CALL(Brix3::CloseDevice(handle));
}

Status CBrix::SetAttachCallback(Brix3Callback callback, void* context)
{
    BRIX3_CALL(Brix3::SetAttachCallback(callback, context, handle));
}

Status CBrix::SetDetachCallback(Brix3Callback callback, void* context)
{
    BRIX3_CALL(Brix3::SetDetachCallback(callback, context, handle));
}

Status CBrix::ListAllModules(std::uint8_t* indexes, std::uint32_t* count)
{
    BRIX3_CALL(Brix3::ListAllModules(indexes, count));
}

Status CBrix::GetMemoryVolumes(_MemoryVolumes* volumes)
{
    BRIX3_CALL(Brix3::GetMemoryVolumes(volumes, handle));
}

Status CBrix::GetSymmetricKeyCount(_SymKeyCount* count)
{
    BRIX3_CALL(Brix3::GetSymmetricKeyCount(count, handle));
}

Status CBrix::ReadMemory(_MemoryType memoryType, std::uint16_t offset, unsigned char* buffer, std::uint16_t length)
{
    BRIX3_CALL(Brix3::ReadMemory(memoryType, offset, buffer, length, handle));
}

Status CBrix::WriteMemory(_MemoryType memoryType, std::uint16_t offset, const unsigned char* data,
                          std::uint16_t length)
{
    BRIX3_CALL(Brix3::WriteMemory(memoryType, offset, data, length, handle));
}

Status CBrix::ChangePIN(_UserType userType, const char* oldPin, const char* newPin)
{
    BRIX3_CALL(Brix3::ChangePIN(userType, oldPin, newPin, handle));
}

Status CBrix::ChangeUnblockPIN(_UserType userType, const char* oldPuk, const char* newPuk)
{
    BRIX3_CALL(Brix3::ChangeUnblockPIN(userType, oldPuk, newPuk, handle));
}

Status CBrix::ResetRetryCounter(_UserType userType, const char* puk, const char* newPin)
{
    BRIX3_CALL(Brix3::ResetRetryCounter(userType, puk, newPin, handle));
}

Status CBrix::LogIn(_UserType userType, const char* pin)
{
    BRIX3_CALL(Brix3::LogIn(userType, pin, handle));
}

Status CBrix::GetPINRetryLeft(_UserType userType, std::uint32_t* count)
{
    BRIX3_CALL(Brix3::GetPINRetryLeft(userType, handle, count));
}

Status CBrix::LogOut()
{
    BRIX3_CALL(Brix3::LogOut(handle));
}

Status CBrix::StartSecureMessaging(_UserType userType, const unsigned char* key, std::size_t keyLength,
                                   std::uint8_t algorithm)
{
    BRIX3_CALL(Brix3::StartSecureMessaging(userType, key, keyLength, algorithm, handle, appContext));
}

Status CBrix::StopSecureMessaging()
{
    BRIX3_CALL(Brix3::StopSecureMessaging(handle));
}

Status CBrix::ChangeOperationMode(std::int16_t mode)
{
    BRIX3_CALL(Brix3::ChangeOperationMode(mode, handle));
}

Status CBrix::GetStatus(std::int16_t* first, std::int16_t* second)
{
    BRIX3_CALL(Brix3::GetStatus(first, second, handle));
}

#undef BRIX3_CALL

} // namespace Brix3
