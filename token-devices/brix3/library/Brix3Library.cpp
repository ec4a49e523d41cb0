#include "library/Brix3Library.h"

#include "Crypto/OpenSSLProviders.h"
#include "library/Brix3LibraryState.h"
#include "library/CallbackDispatcher.h"
#include "transport/HotPlugWatcher.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include <fcntl.h>

namespace Brix3 {

namespace {

const char kTokenLockPrefix[] = "Global\\Brix3TokenEvent";
const char kTransmitLockPrefix[] = "Global\\Brix3LibSynchEvent";

} // namespace

LibraryState& state()
{
    static LibraryState instance;
    return instance;
}

std::string lowered(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

namespace {

bool registered(LibraryState& s, const DeviceContext* context)
{
    return context != nullptr && std::find(s.contexts.begin(), s.contexts.end(), context) != s.contexts.end();
}

// Caller holds tableMutex. The new slot's index, -1 when the path is known, -2 when full.
int insertPath(LibraryState& s, const std::string& path)
{
    const std::string key = lowered(path);
    if (s.known.count(key) != 0) {
        return -1;
    }
    for (std::size_t i = 0; i < kModuleSlots; ++i) {
        if (!s.slots[i]) {
            auto slot = std::make_shared<ModuleSlot>();
            slot->path = path;
            s.slots[i] = std::move(slot);
            s.known.insert(key);
            return static_cast<int>(i);
        }
    }
    return -2;
}

// Caller holds tableMutex. Takes the slot out of the table; its users see it removed.
void removeSlot(LibraryState& s, std::size_t index)
{
    SlotPtr slot = std::move(s.slots[index]);
    s.known.erase(lowered(slot->path));
    slot->removed = true;
    std::lock_guard<std::mutex> guard(slot->mutex);
    if (slot->port) {
        slot->port->cancel();
        slot->port.reset();
    }
}

void stopKeepAlive(DeviceContext* context)
{
    {
        std::lock_guard<std::mutex> guard(context->keepAliveMutex);
        context->keepAliveStop = true;
    }
    context->keepAliveWake.notify_all();
    if (context->keepAlive.joinable()) {
        context->keepAlive.join();
    }
}

} // namespace

// Ends the context's use of its module without talking to the token.
void closeLocal(DeviceContext* context)
{
    stopKeepAlive(context);
    if (SlotPtr slot = context->slot) {
        std::lock_guard<std::mutex> guard(slot->mutex);
        if (context->channel != 0) {
            slot->channelMask &= ~(1u << context->channel);
            slot->sm[context->channel].wipe();
        } else if (slot->basicCount > 0) {
            --slot->basicCount;
        }
        if (slot->channelMask == 0 && slot->basicCount == 0 && slot->port) {
            Brix3HID_ClosePort(slot->port);
        }
    }
    context->tokenLock.close();
    context->transmitLock.close();
    context->open = false;
    context->dead = false;
    context->slot.reset();
    context->moduleIndex = 255;
    context->channel = 0;
    context->smClass = 0;
    context->smResponse = false;
    context->moduleName.clear();
}

namespace {

bool abandoned(const DeviceContext* context)
{
    return context->dead || !context->slot || context->slot->removed;
}

Status transmitWith(ModuleLock& lock, const unsigned char* apdu, std::size_t length, unsigned char* response,
                    std::size_t* responseLength, DeviceContext* context)
{
    if (apdu == nullptr || length == 0 || response == nullptr || responseLength == nullptr || context == nullptr) {
        return kBadArgument;
    }
    if (context->moduleIndex >= kModuleSlots) {
        return kCatastrophic;
    }
    SlotPtr slot = context->slot;
    if (!slot) {
        return kPortClosed;
    }
    if (context->moduleName.empty()) {
        return kTokenLockMissing;
    }
    LibraryState& s = state();
    if (!lock.isOpen() && lock.open(s.env.lockDir, kTransmitLockPrefix + context->moduleName) != 0) {
        return kTransmitLockMissing;
    }
    int locked = ETIMEDOUT;
    while (locked == ETIMEDOUT) {
        locked = lock.lock(s.env.transmitLockWait, [context] { return abandoned(context); });
    }
    if (locked != 0) {
        return kTransmitFailed;
    }
    PortPtr port;
    {
        std::lock_guard<std::mutex> guard(slot->mutex);
        port = slot->port;
    }
    const int sent = port ? Brix3HID_SendAPDU(port.get(), apdu, length, response, responseLength) : kHidNotOpen;
    lock.unlock();
    return sent == 0 ? kSuccess : kTransmitFailed;
}

void keepAliveLoop(DeviceContext* context, std::chrono::milliseconds period)
{
    ModuleLock ownLock;
    const std::uint8_t channel = context->channel;
    const unsigned char cla = channel >= 4 ? static_cast<unsigned char>((channel | 0xC0) - 4)
                                           : static_cast<unsigned char>(channel | 0x80);
    const unsigned char apdu[4] = {cla, 0x06, 0x00, 0x00};
    std::unique_lock<std::mutex> lock(context->keepAliveMutex);
    for (;;) {
        if (context->keepAliveWake.wait_for(lock, period, [context] { return context->keepAliveStop; })) {
            return;
        }
        lock.unlock();
        unsigned char response[16];
        std::size_t length = sizeof response;
        Status status = transmitWith(ownLock, apdu, sizeof apdu, response, &length, context);
        if (status == kSuccess) {
            status = length >= 2 ? static_cast<Status>(response[length - 2] << 8 | response[length - 1]) : kNoResponse;
        }
        lock.lock();
        if (status == kCardSuccess || status == 0x6400 || status == kContextInvalid) {
            continue;
        }
        if (SlotPtr slot = context->slot) {
            std::lock_guard<std::mutex> guard(slot->mutex);
            slot->channelMask &= ~(1u << channel);
        }
        context->dead = true;
        return;
    }
}

} // namespace

std::atomic<Status> Brix_errCode{0};

void ReleaseLibrary()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_timed_mutex> initGuard(s.initLock);
    if (s.watcher) {
        Brix3HID_UnregisterDeviceNotification(s.watcher);
    }
    if (s.dispatcher) {
        s.dispatcher->drain();
        s.dispatcher.reset();
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    for (DeviceContext* context : s.contexts) {
        if (context != nullptr) {
            // Only a lock this process holds is released; the others answer EPERM.
            context->transmitLock.unlock();
            context->tokenLock.unlock();
        }
    }
    for (auto& slot : s.slots) {
        if (!slot) {
            continue;
        }
        std::lock_guard<std::mutex> slotGuard(slot->mutex);
        if (slot->channelMask == 0 && slot->basicCount == 0 && slot->port) {
            Brix3HID_ClosePort(slot->port);
        }
    }
    s.initialised = false;
}

void LibraryDone()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_timed_mutex> guard(s.initLock);
    ReleaseLibrary();
    s.refCount = 0;
}

void SetEnvironment(const Brix3Environment& environment)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_timed_mutex> guard(s.initLock);
    s.pendingEnv = environment;
}

const Brix3Settings& LibrarySettings()
{
    return state().settings;
}

bool RandomInjectionAllowed()
{
    return state().randomAllowed;
}

unsigned LibraryReferenceCount()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_timed_mutex> guard(s.initLock);
    return s.refCount;
}

Status InitializeLibrary(void*)
{
    LibraryState& s = state();
    std::unique_lock<std::recursive_timed_mutex> lock(s.initLock, std::defer_lock);
    if (!lock.try_lock_for(s.pendingEnv.initWait)) {
        return kInitTimeout;
    }
    if (s.refCount > 0) {
        ++s.refCount;
        return kSuccess;
    }
    s.env = s.pendingEnv;
    try {
        // Single DES (secure-messaging algorithm 0x14) lives in OpenSSL's "legacy" provider.
        Crypto::loadOpenSSLProviders();
    } catch (const std::exception&) {
        // Every other algorithm still works; 0x14 then reports an unsupported case.
    }
    s.settings.load(s.env.settingsPath, s.env.settingsOwner);
    s.randomAllowed = true;
    {
        std::lock_guard<std::mutex> guard(s.tableMutex);
        for (auto& slot : s.slots) {
            slot.reset();
        }
        s.known.clear();
    }
    s.dispatcher = std::make_unique<CallbackDispatcher>();
    s.initialised = true;
    // The watch starts first so that no token attached during the enumeration is missed; the
    // table keeps each path once.
    if (Brix3HID_RegisterDeviceNotification(s.watcher, s.env.deviceDir, AttachDetachNotification) != 0) {
        s.dispatcher.reset();
        s.initialised = false;
        return kInitEnumeration;
    }
    for (const std::string& path : Brix3HID_EnumModules(*s.env.sys, s.env.deviceDir)) {
        std::lock_guard<std::mutex> guard(s.tableMutex);
        insertPath(s, path);
    }
    s.refCount = 1;
    if (!s.exitHandler) {
        s.exitHandler = true;
        std::atexit(LibraryDone);
    }
    return kSuccess;
}

Status FinalizeLibrary(void*)
{
    LibraryState& s = state();
    std::unique_lock<std::recursive_timed_mutex> lock(s.initLock, std::defer_lock);
    if (!lock.try_lock_for(s.env.initWait)) {
        return kInitTimeout;
    }
    if (!s.initialised || s.refCount == 0) {
        return kLibraryNotReady;
    }
    if (s.refCount > 1) {
        --s.refCount;
        return kSuccess;
    }
    ReleaseLibrary();
    s.refCount = 0;
    return kSuccess;
}

Status SCCreateHandle(DeviceContext** handle)
{
    LibraryState& s = state();
    if (!s.initialised) {
        return kLibraryNotReady;
    }
    if (handle == nullptr) {
        return kNullHandlePointer;
    }
    auto context = std::make_unique<DeviceContext>();
    std::lock_guard<std::mutex> guard(s.tableMutex);
    for (auto& entry : s.contexts) {
        if (entry == nullptr) {
            entry = context.release();
            *handle = entry;
            return kSuccess;
        }
    }
    return kTooManyContexts;
}

Status SCReleaseHandle(DeviceContext* handle)
{
    LibraryState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.tableMutex);
        if (!registered(s, handle)) {
            return kContextInvalid;
        }
        *std::find(s.contexts.begin(), s.contexts.end(), handle) = nullptr;
    }
    if (s.dispatcher) {
        s.dispatcher->forget(handle);
    }
    if (handle->open) {
        closeLocal(handle);
    }
    delete handle;
    return kSuccess;
}

Status ValidateDeviceContext(DeviceContext* context, bool mustBeOpen)
{
    LibraryState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.tableMutex);
        if (!registered(s, context)) {
            return kContextInvalid;
        }
    }
    if (!s.initialised) {
        return kLibraryNotReady;
    }
    if (context->open && abandoned(context)) {
        closeLocal(context);
    }
    return mustBeOpen && !context->open ? kNotOpen : kSuccess;
}

Status SCLock(DeviceContext* context)
{
    LibraryState& s = state();
    if (!context->open || context->moduleName.empty()) {
        return kTokenLockMissing;
    }
    if (!context->tokenLock.isOpen()
        && context->tokenLock.open(s.env.lockDir, kTokenLockPrefix + context->moduleName) != 0) {
        return kTokenLockMissing;
    }
    int locked = ETIMEDOUT;
    while (locked == ETIMEDOUT) {
        // The kernel frees the lock of a holder that died; a live one is waited for.
        locked = context->tokenLock.lock(s.env.tokenLockWait, [context] { return abandoned(context); });
    }
    if (locked == ECANCELED) {
        return kNotOpen;
    }
    return locked == 0 ? kSuccess : kCatastrophic;
}

Status SCUnlock(DeviceContext* context)
{
    if (!context->tokenLock.isOpen()) {
        return kTokenLockMissing;
    }
    return context->tokenLock.unlock() == 0 ? kSuccess : kReleaseLockFailed;
}

Status SCTransmit(const unsigned char* apdu, std::size_t length, unsigned char* response, std::size_t* responseLength,
                  DeviceContext* context)
{
    if (context == nullptr) {
        return kBadArgument;
    }
    return transmitWith(context->transmitLock, apdu, length, response, responseLength, context);
}

Status SCGetModuleCount(std::uint32_t* count)
{
    LibraryState& s = state();
    if (count == nullptr) {
        return kBadArgument;
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    *count = static_cast<std::uint32_t>(std::count_if(s.slots.begin(), s.slots.end(), [](const SlotPtr& p) { return !!p; }));
    return kSuccess;
}

Status SCListAllModules(std::uint8_t* indexes, std::uint32_t* count)
{
    LibraryState& s = state();
    if (indexes == nullptr || count == nullptr || *count < kModuleSlots) {
        return kBadArgument;
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < kModuleSlots; ++i) {
        if (s.slots[i]) {
            indexes[found++] = static_cast<std::uint8_t>(i);
        }
    }
    *count = found;
    return kSuccess;
}

Status SCSetAttachCallback(Brix3Callback callback, void* userData, DeviceContext* context)
{
    LibraryState& s = state();
    if (const Status valid = ValidateDeviceContext(context, false); valid != kSuccess) {
        return valid;
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    context->attachCallback = callback;
    context->attachUserData = userData;
    if (callback == nullptr) {
        return kSuccess;
    }
    for (std::size_t i = 0; i < kModuleSlots; ++i) {
        if (s.slots[i]) {
            const _Brix3CallbackParams params{static_cast<std::uint8_t>(i), userData};
            s.dispatcher->post(context, [callback, params] {
                _Brix3CallbackParams copy = params;
                callback(&copy);
            });
        }
    }
    return kSuccess;
}

Status SCSetDetachCallback(Brix3Callback callback, void* userData, DeviceContext* context)
{
    LibraryState& s = state();
    if (const Status valid = ValidateDeviceContext(context, false); valid != kSuccess) {
        return valid;
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    context->detachCallback = callback;
    context->detachUserData = userData;
    return kSuccess;
}

void AttachDetachNotification(const std::string& path, bool attached)
{
    LibraryState& s = state();
    if (!s.initialised) {
        return;
    }
    if (attached) {
        // Only a node that answers as a token joins the table.
        const int fd = s.env.sys->open(path, O_RDWR);
        if (fd < 0) {
            return;
        }
        HidrawInfo info;
        const bool token = s.env.sys->rawInfo(fd, info) == 0 && info.vendor == kBrix3Vendor
                           && info.product == kBrix3Product;
        s.env.sys->close(fd);
        if (!token) {
            return;
        }
    }
    std::lock_guard<std::mutex> guard(s.tableMutex);
    int index = -1;
    if (attached) {
        index = insertPath(s, path);
        if (index < 0) {
            return;
        }
    } else {
        const std::string key = lowered(path);
        for (std::size_t i = 0; i < kModuleSlots && index < 0; ++i) {
            if (s.slots[i] && lowered(s.slots[i]->path) == key) {
                index = static_cast<int>(i);
            }
        }
        if (index < 0) {
            return;
        }
        removeSlot(s, static_cast<std::size_t>(index));
    }
    for (DeviceContext* context : s.contexts) {
        if (context == nullptr) {
            continue;
        }
        const Brix3Callback callback = attached ? context->attachCallback : context->detachCallback;
        if (callback != nullptr) {
            const _Brix3CallbackParams params{static_cast<std::uint8_t>(index),
                                              attached ? context->attachUserData : context->detachUserData};
            s.dispatcher->post(context, [callback, params] {
                _Brix3CallbackParams copy = params;
                callback(&copy);
            });
        }
    }
}

void StartKeepAlive(DeviceContext* context)
{
    stopKeepAlive(context);
    context->keepAliveStop = false;
    context->keepAlive = std::thread(keepAliveLoop, context, state().env.keepAlivePeriod);
}

} // namespace Brix3
