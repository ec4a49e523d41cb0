#pragma once

#include <vector>

#include "Brix2Environment.h"
#include "brix2_hid_protocol.h"

// One Brix2 protocol object with one method per library function. Results are the library's
// codes, unchanged. One thread at a time uses an object.
class Brix
{
public:
    explicit Brix(int moduleType);
    Brix(int moduleType, const Brix2::Brix2Environment& environment);
    virtual ~Brix();
    Brix(const Brix&) = delete;
    Brix& operator=(const Brix&) = delete;

    int OpenDevice(int firstIndex);
    // Opens exactly the module at this hidraw number.
    int OpenDeviceNumber(int number);
    int CloseDevice();
    int GetBrixID();
    int SetModuleType(int type);
    int SetBrixFunctionality(int value);
    int Init(const unsigned char* a, const unsigned char* b, const unsigned char* c,
             const unsigned char* d = nullptr);
    int NetInit(const unsigned char* a, const unsigned char* b, const unsigned char* c,
                const unsigned char* d = nullptr);
    int SetCallBackProc(BrixCallback callback, void* user);
    int SetAttachCallBackProc(BrixAttachCallback callback);
    int SetCallBackWithIDProc(BrixCallbackWithID callback, void* user);
    int SetCallbackErrorHandlerProc(BrixErrorHandler handler);
    int GetCallbackThreadErrorNumber();
    int SetKAB(const unsigned char* oldKey, const unsigned char* newKey);
    int SetBrixParameters(const unsigned char* key, const unsigned char* parameters);
    int ChangeKAB(const unsigned char* oldKey, const unsigned char* newKey);
    int WriteAccessKey(const unsigned char* key);
    int ReadSorvaneticsMemory(unsigned address, unsigned length, unsigned char* buffer);
    int WriteSorvaneticsMemory(unsigned address, unsigned length, const unsigned char* data);
    int ReadFreeMemory(unsigned address, unsigned length, unsigned char* buffer);
    int WriteFreeMemory(unsigned address, unsigned length, const unsigned char* data);
    // key: 16 bytes, or nullptr for the built-in user-memory key.
    int ReadUserMemory(unsigned address, unsigned length, const unsigned char* key, unsigned char* buffer);
    int WriteUserMemory(unsigned address, unsigned length, const unsigned char* key, const unsigned char* data);
    int ReadUserMemory(unsigned address, unsigned length, unsigned char* buffer);
    int WriteUserMemory(unsigned address, unsigned length, const unsigned char* data);
    int ReadDeveloperMemory(unsigned address, unsigned length, unsigned char* buffer);
    int WriteDeveloperMemory(unsigned address, unsigned length, const unsigned char* data);
    int SetMasterPin(const unsigned char* pin, unsigned length);
    int SetUserPin(const unsigned char* pin, unsigned length);
    int UserLogin(const unsigned char* pin, unsigned length);
    int MasterLogin(const unsigned char* pin, unsigned length);
    int GetAutoLoginStatus();
    int ResetAutoLogin();
    int SetAutoLogin(const unsigned char* pin, unsigned length, const unsigned char* key);
    int AutoLogin(const unsigned char* key);
    int SetModuleName(const char* name);
    // Writes at most size bytes of the zero-terminated name (32 hold any name).
    int GetModuleName(char* buffer, unsigned size);
    int SetKV(int slot, const unsigned char* key);
    int EncByKV(int slot, const unsigned char* input, unsigned char* output);
    int DecByKV(int slot, const unsigned char* input, unsigned char* output);
    int EncByCustomKey(const unsigned char* key, const unsigned char* input, unsigned char* output);
    int DecByCustomKey(const unsigned char* key, const unsigned char* input, unsigned char* output);
    int CheckModuleExistence();
    int GetSerialNumber(unsigned char* buffer);
    int GetMemoryInfo(int* first, int* second, int* third);
    int GetVersionInfo(int* version, int* flag1, int* flag2, int* flag3, int* flag4);
    int GetKeyCount(int* first, int* second);
    int GetModuleCount();
    // hidraw numbers of the attached modules, ascending: position n is element n.
    std::vector<int> GetModuleNumbers();
    int EncBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);
    int DecBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);
    const char* GetErrorText(int code, char* buffer, unsigned size);

private:
    Brix2::Brix2Environment mEnvironment;
    BrixHID* mObject;
};
