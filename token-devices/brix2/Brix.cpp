#include "Brix.h"

#include <new>

Brix::Brix(int moduleType) : Brix(moduleType, Brix2::Brix2Environment{}) {}

Brix::Brix(int moduleType, const Brix2::Brix2Environment& environment)
    : mEnvironment(environment), mObject(CreateBrixHID(environment))
{
    if (!mObject)
        throw std::bad_alloc();
    ::SetModuleType(mObject, moduleType);
}

Brix::~Brix()
{
    DestroyBrixHID(mObject);
}

int Brix::OpenDevice(int firstIndex)
{
    return ::k2_OpenDevice(mObject, firstIndex);
}

int Brix::OpenDeviceNumber(int number)
{
    return ::k2_OpenDeviceNumber(mObject, number);
}

int Brix::CloseDevice()
{
    return ::k2_CloseDevice(mObject);
}

int Brix::GetBrixID()
{
    return ::GetBrixID(mObject);
}

int Brix::SetModuleType(int type)
{
    return ::SetModuleType(mObject, type);
}

int Brix::SetBrixFunctionality(int value)
{
    return ::SetBrixFunctionality(mObject, value);
}

int Brix::Init(const unsigned char* a, const unsigned char* b, const unsigned char* c, const unsigned char* d)
{
    return ::Init(mObject, a, b, c, d);
}

int Brix::NetInit(const unsigned char* a, const unsigned char* b, const unsigned char* c, const unsigned char* d)
{
    return ::NetInit(mObject, a, b, c, d);
}

int Brix::SetCallBackProc(BrixCallback callback, void* user)
{
    return ::SetCallBackProc(mObject, callback, user);
}

int Brix::SetAttachCallBackProc(BrixAttachCallback callback)
{
    return ::SetAttachCallBackProc(mObject, callback);
}

int Brix::SetCallBackWithIDProc(BrixCallbackWithID callback, void* user)
{
    return ::SetCallBackWithIDProc(mObject, callback, user);
}

int Brix::SetCallbackErrorHandlerProc(BrixErrorHandler handler)
{
    return ::SetCallbackErrorHandlerProc(mObject, handler);
}

int Brix::GetCallbackThreadErrorNumber()
{
    return ::GetCallbackThreadErrorNumber(mObject);
}

int Brix::SetKAB(const unsigned char* oldKey, const unsigned char* newKey)
{
    return ::SetKAB(mObject, oldKey, newKey);
}

int Brix::SetBrixParameters(const unsigned char* key, const unsigned char* parameters)
{
    return ::SetBrixParameters(mObject, key, parameters);
}

int Brix::ChangeKAB(const unsigned char* oldKey, const unsigned char* newKey)
{
    return ::ChangeKAB(mObject, oldKey, newKey);
}

int Brix::WriteAccessKey(const unsigned char* key)
{
    return ::WriteAccessKey(mObject, key);
}

int Brix::ReadSorvaneticsMemory(unsigned address, unsigned length, unsigned char* buffer)
{
    return ::ReadSorvaneticsMemory(mObject, address, length, buffer);
}

int Brix::WriteSorvaneticsMemory(unsigned address, unsigned length, const unsigned char* data)
{
    return ::WriteSorvaneticsMemory(mObject, address, length, data);
}

int Brix::ReadFreeMemory(unsigned address, unsigned length, unsigned char* buffer)
{
    return ::ReadFreeMemory(mObject, address, length, buffer);
}

int Brix::WriteFreeMemory(unsigned address, unsigned length, const unsigned char* data)
{
    return ::WriteFreeMemory(mObject, address, length, data);
}

int Brix::ReadUserMemory(unsigned address, unsigned length, const unsigned char* key, unsigned char* buffer)
{
    return ::ReadUserMemoryWithKey(mObject, address, length, key, buffer);
}

int Brix::WriteUserMemory(unsigned address, unsigned length, const unsigned char* key, const unsigned char* data)
{
    return ::WriteUserMemoryWithKey(mObject, address, length, key, data);
}

int Brix::ReadUserMemory(unsigned address, unsigned length, unsigned char* buffer)
{
    return ::ReadUserMemory(mObject, address, length, buffer);
}

int Brix::WriteUserMemory(unsigned address, unsigned length, const unsigned char* data)
{
    return ::WriteUserMemory(mObject, address, length, data);
}

int Brix::ReadDeveloperMemory(unsigned address, unsigned length, unsigned char* buffer)
{
    return ::ReadDeveloperMemory(mObject, address, length, buffer);
}

int Brix::WriteDeveloperMemory(unsigned address, unsigned length, const unsigned char* data)
{
    return ::WriteDeveloperMemory(mObject, address, length, data);
}

int Brix::SetMasterPin(const unsigned char* pin, unsigned length)
{
    return ::SetMasterPin(mObject, pin, length);
}

int Brix::SetUserPin(const unsigned char* pin, unsigned length)
{
    return ::SetUserPin(mObject, pin, length);
}

int Brix::UserLogin(const unsigned char* pin, unsigned length)
{
    return ::UserLogin(mObject, pin, length);
}

int Brix::MasterLogin(const unsigned char* pin, unsigned length)
{
    return ::MasterLogin(mObject, pin, length);
}

int Brix::GetAutoLoginStatus()
{
    return ::GetAutoLoginStatus(mObject);
}

int Brix::ResetAutoLogin()
{
    return ::ResetAutoLogin(mObject);
}

int Brix::SetAutoLogin(const unsigned char* pin, unsigned length, const unsigned char* key)
{
    return ::SetAutoLogin(mObject, pin, length, key);
}

int Brix::AutoLogin(const unsigned char* key)
{
    return ::AutoLogin(mObject, key);
}

int Brix::SetModuleName(const char* name)
{
    return ::k2_SetModuleName(mObject, name);
}

int Brix::GetModuleName(char* buffer, unsigned size)
{
    return ::k2_GetModuleName(mObject, buffer, size);
}

int Brix::SetKV(int slot, const unsigned char* key)
{
    return ::SetKV(mObject, slot, key);
}

int Brix::EncByKV(int slot, const unsigned char* input, unsigned char* output)
{
    return ::EncByKV(mObject, slot, input, output);
}

int Brix::DecByKV(int slot, const unsigned char* input, unsigned char* output)
{
    return ::DecByKV(mObject, slot, input, output);
}

int Brix::EncByCustomKey(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return ::EncByCustomKey(mObject, key, input, output);
}

int Brix::DecByCustomKey(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return ::DecByCustomKey(mObject, key, input, output);
}

int Brix::CheckModuleExistence()
{
    return ::CheckModuleExistence(mObject);
}

int Brix::GetSerialNumber(unsigned char* buffer)
{
    return ::k2_GetSerialNumber(mObject, buffer);
}

int Brix::GetMemoryInfo(int* first, int* second, int* third)
{
    return ::GetMemoryInfo(mObject, first, second, third);
}

int Brix::GetVersionInfo(int* version, int* flag1, int* flag2, int* flag3, int* flag4)
{
    return ::GetVersionInfo(mObject, version, flag1, flag2, flag3, flag4);
}

int Brix::GetKeyCount(int* first, int* second)
{
    return ::GetKeyCount(mObject, first, second);
}

int Brix::GetModuleCount()
{
    return k2_GetModuleCount(mEnvironment);
}

std::vector<int> Brix::GetModuleNumbers()
{
    return k2_GetModuleNumbers(mEnvironment);
}

int Brix::EncBlock(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return ::EncBlock(key, input, output);
}

int Brix::DecBlock(const unsigned char* key, const unsigned char* input, unsigned char* output)
{
    return ::DecBlock(key, input, output);
}

const char* Brix::GetErrorText(int code, char* buffer, unsigned size)
{
    return ::k2_GetErrorText(code, buffer, size);
}
