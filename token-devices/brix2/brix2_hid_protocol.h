#pragma once

// The Brix2 USB token library: free functions on one protocol object. Every function answers
// 0 for success, a system error number below 256, or a library code 256 to 263 (BrixCodes.h).

#include <vector>

#include "Brix2Environment.h"

struct BrixHID;

using BrixCallback = void (*)(int attached, void* user);
using BrixAttachCallback = void (*)();
using BrixCallbackWithID = void (*)(int attached, void* user, int hidrawNumber);
using BrixErrorHandler = void (*)(int errorCode);

// Protocol objects; nullptr when out of memory.
BrixHID* CreateBrixHID();
BrixHID* CreateBrixHID(const Brix2::Brix2Environment& environment);
// Waits up to 2 s while a command holds the module, then closes and frees.
void DestroyBrixHID(BrixHID* object);
inline BrixHID* CreateBrixProtocolObject() { return CreateBrixHID(); }
inline void DestroyBrixProtocolObject(BrixHID* object) { DestroyBrixHID(object); }

// Modules and opening.
int k2_GetModuleCount();
int k2_GetModuleCount(const Brix2::Brix2Environment& environment);
// hidraw numbers of the attached modules, ascending.
std::vector<int> k2_GetModuleNumbers(const Brix2::Brix2Environment& environment);
// Opens the first module at hidraw number firstIndex or above.
int k2_OpenDevice(BrixHID* object, int firstIndex);
// Opens the module at exactly this hidraw number (258 when it is none).
int k2_OpenDeviceNumber(BrixHID* object, int number);
int k2_CloseDevice(BrixHID* object);
// What closing does, once the caller is known not to be the hot-plug thread: the descriptor,
// the hidraw number (-2), the hot-plug thread, the key blocks and the module lock.
int ClosePort(BrixHID* object);
int GetBrixID(BrixHID* object);
int SetModuleType(BrixHID* object, int type);
int SetBrixFunctionality(BrixHID* object, int value);
int CheckModuleExistence(BrixHID* object);

// Session key blocks (16 bytes each; d may be nullptr).
int Init(BrixHID* object, const unsigned char* a, const unsigned char* b, const unsigned char* c,
         const unsigned char* d);
int NetInit(BrixHID* object, const unsigned char* a, const unsigned char* b, const unsigned char* c,
            const unsigned char* d);

// Hot-plug.
int SetCallBackProc(BrixHID* object, BrixCallback callback, void* user);
int SetAttachCallBackProc(BrixHID* object, BrixAttachCallback callback);
int SetCallBackWithIDProc(BrixHID* object, BrixCallbackWithID callback, void* user);
int SetCallbackErrorHandlerProc(BrixHID* object, BrixErrorHandler handler);
int GetCallbackThreadErrorNumber(BrixHID* object);

// Transport and access keys (16-byte keys; parameters 15 bytes).
int SetKAB(BrixHID* object, const unsigned char* oldKey, const unsigned char* newKey);
int ChangeKAB(BrixHID* object, const unsigned char* oldKey, const unsigned char* newKey);
int SetBrixParameters(BrixHID* object, const unsigned char* key, const unsigned char* parameters);
int WriteAccessKey(BrixHID* object, const unsigned char* key);

// Memories: address + length at most 65536.
int ReadSorvaneticsMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer);
int WriteSorvaneticsMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data);
int ReadFreeMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer);
int WriteFreeMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data);
// key: 16 bytes, or nullptr for the built-in user-memory key.
int ReadUserMemoryWithKey(BrixHID* object, unsigned address, unsigned length, const unsigned char* key,
                          unsigned char* buffer);
int WriteUserMemoryWithKey(BrixHID* object, unsigned address, unsigned length, const unsigned char* key,
                           const unsigned char* data);
int ReadUserMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer);
int WriteUserMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data);
int ReadDeveloperMemory(BrixHID* object, unsigned address, unsigned length, unsigned char* buffer);
int WriteDeveloperMemory(BrixHID* object, unsigned address, unsigned length, const unsigned char* data);

// PINs (at most 128 bytes) and logins.
int SetMasterPin(BrixHID* object, const unsigned char* pin, unsigned length);
int SetUserPin(BrixHID* object, const unsigned char* pin, unsigned length);
int UserLogin(BrixHID* object, const unsigned char* pin, unsigned length);
int MasterLogin(BrixHID* object, const unsigned char* pin, unsigned length);

// Auto-login (PIN at most 16 bytes, 16-byte key).
int GetAutoLoginStatus(BrixHID* object);
int ResetAutoLogin(BrixHID* object);
int SetAutoLogin(BrixHID* object, const unsigned char* pin, unsigned length, const unsigned char* key);
int AutoLogin(BrixHID* object, const unsigned char* key);

// Name (at most 31 bytes kept) and serial number (6 bytes).
int k2_SetModuleName(BrixHID* object, const char* name);
// Writes at most size bytes of the zero-terminated name.
int k2_GetModuleName(BrixHID* object, char* buffer, unsigned size);
int k2_GetSerialNumber(BrixHID* object, unsigned char* buffer);

// KV key slots and host ciphers (16-byte blocks).
int SetKV(BrixHID* object, int slot, const unsigned char* key);
int EncByKV(BrixHID* object, int slot, const unsigned char* input, unsigned char* output);
int DecByKV(BrixHID* object, int slot, const unsigned char* input, unsigned char* output);
int EncByCustomKey(BrixHID* object, const unsigned char* key, const unsigned char* input, unsigned char* output);
int DecByCustomKey(BrixHID* object, const unsigned char* key, const unsigned char* input, unsigned char* output);
int EncBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);
int DecBlock(const unsigned char* key, const unsigned char* input, unsigned char* output);

// Information block.
int GetMemoryInfo(BrixHID* object, int* first, int* second, int* third);
int GetVersionInfo(BrixHID* object, int* version, int* flag1, int* flag2, int* flag3, int* flag4);
int GetKeyCount(BrixHID* object, int* first, int* second);

// Copies at most size characters of the code's text (zero-terminated when room) and returns buffer.
const char* k2_GetErrorText(int code, char* buffer, unsigned size);
