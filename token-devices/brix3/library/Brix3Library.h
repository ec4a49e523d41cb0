#pragma once

#include "library/Brix3Context.h"
#include "library/Brix3Environment.h"
#include "library/Brix3Settings.h"
#include "status/Brix3Codes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace Brix3 {

// Takes effect at the next first InitializeLibrary.
void SetEnvironment(const Brix3Environment& environment);

Status InitializeLibrary(void* appContext);
Status FinalizeLibrary(void* appContext);
// Releases the token and transmit locks this process holds, closes the ports nobody uses and
// stops the hot-plug watcher; the library is no longer initialised.
void ReleaseLibrary();
// At process exit: ReleaseLibrary, and the library is gone (a later InitializeLibrary starts
// afresh).
void LibraryDone();
// Number of InitializeLibrary calls not yet finalised.
unsigned LibraryReferenceCount();

Status SCCreateHandle(DeviceContext** handle);
Status SCReleaseHandle(DeviceContext* handle);
Status ValidateDeviceContext(DeviceContext* context, bool mustBeOpen);
Status SCLock(DeviceContext* context);
Status SCUnlock(DeviceContext* context);
// `*responseLength` holds the response capacity on entry.
Status SCTransmit(const unsigned char* apdu, std::size_t length, unsigned char* response, std::size_t* responseLength,
                  DeviceContext* context);
Status SCListAllModules(std::uint8_t* indexes, std::uint32_t* count);
Status SCGetModuleCount(std::uint32_t* count);
Status SCSetAttachCallback(Brix3Callback callback, void* userData, DeviceContext* context);
Status SCSetDetachCallback(Brix3Callback callback, void* userData, DeviceContext* context);
// The hot-plug watcher's callback.
void AttachDetachNotification(const std::string& path, bool attached);

// A logical channel was opened for the context: start its keep-alive.
void StartKeepAlive(DeviceContext* context);

// Library-wide values for the command layers.
const Brix3Settings& LibrarySettings();
bool RandomInjectionAllowed();
// The last status word of the serial-number, memory-size, PIN-retry, secure-messaging and
// operation-mode functions, for the whole process.
extern std::atomic<Status> Brix_errCode;

} // namespace Brix3
