// Protocol objects, finding and opening modules, closing, and the hot-plug callbacks.

#include <algorithm>
#include <new>

#include "BrixCodes.h"
#include "BrixRun.h"

using namespace Brix2;

namespace {

void reportThreadError(BrixHID* object, int code)
{
    object->threadError = code;
    BrixErrorHandler handler = nullptr;
    {
        std::lock_guard<std::mutex> guard(object->mutex);
        handler = object->errorHandler;
    }
    if (handler)
        handler(code);
}

void notify(BrixHID* object, bool attached, int number)
{
    if (attached) {
        // Only modules are announced on arrival; a vanished node cannot be asked any more.
        const int fd = openModuleNode(object->env, number);
        if (fd < 0)
            return;
        object->env.sys->close(fd);
    }
    BrixCallback callback;
    void* user;
    BrixAttachCallback attachCallback;
    BrixCallbackWithID withId;
    void* withIdUser;
    {
        std::lock_guard<std::mutex> guard(object->mutex);
        callback = object->callback;
        user = object->callbackUser;
        attachCallback = object->attachCallback;
        withId = object->callbackWithId;
        withIdUser = object->callbackWithIdUser;
    }
    if (attached || number == object->watchedIndex) {
        if (attachCallback)
            attachCallback();
        if (callback)
            callback(attached ? 1 : 0, user);
    }
    if (withId)
        withId(attached ? 1 : 0, withIdUser, number);
}

bool anyCallback(BrixHID* object)
{
    std::lock_guard<std::mutex> guard(object->mutex);
    return object->callback || object->attachCallback || object->callbackWithId;
}

int startWatcher(BrixHID* object)
{
    if (object->watcher && object->watcher->running())
        return 0;
    if (object->index == -2)
        return 0;
    if (const int stored = object->threadError)
        reportThreadError(object, stored);
    object->threadError = 0;
    object->watcher = std::make_unique<HotPlugWatcher>(
        object->env.deviceDirectory, [object](bool attached, int number) { notify(object, attached, number); },
        [object](int code) { reportThreadError(object, code); });
    if (const int error = object->watcher->start()) {
        reportThreadError(object, error);
        return error;
    }
    return 0;
}

int openAt(BrixHID* object, int first, bool exact)
{
    if (!object)
        return EINVAL;
    if (object->index >= 0)
        return kOpenFailed;
    object->index = -1;
    object->watchedIndex = -1;
    object->wipeKeys();
    int number = -1;
    for (int candidate : k2_GetModuleNumbers(object->env)) {
        if (exact ? candidate == first : candidate >= first) {
            number = candidate;
            break;
        }
    }
    if (number < 0)
        return kOpenFailed;
    if (const int error = object->lock.open(number))
        return error;
    object->index = number;
    object->watchedIndex = number;
    if (anyCallback(object))
        startWatcher(object);

    Block info{};
    BrixSession session(*object);
    int result = session.begin();
    if (result == 0) {
        BrixCommands commands(*object, session.transport());
        result = commands.information(info);
    }
    const int unlocked = session.end(0);
    if (result == 0 && unlocked != 0)
        result = object->lock.unlock();
    if (result != 0) {
        object->index = -1;
        object->watchedIndex = -1;
        object->lock.close();
        return result;
    }
    object->kvSlots = (info[0] & 7) * 16;
    object->secondSlots = ((info[0] >> 4) & 7) * 16;
    return 0;
}

} // namespace

BrixHID* CreateBrixHID()
{
    return CreateBrixHID(Brix2Environment{});
}

BrixHID* CreateBrixHID(const Brix2Environment& environment)
{
    return new (std::nothrow) BrixHID(environment);
}

void DestroyBrixHID(BrixHID* object)
{
    if (!object)
        return;
    for (int i = 0; i < 20 && object->busy; ++i)
        object->env.sys->pause(std::chrono::milliseconds(100));
    k2_CloseDevice(object);
    object->settings.wipe();
    delete object;
}

std::vector<int> k2_GetModuleNumbers(const Brix2Environment& environment)
{
    std::vector<int> numbers;
    for (const std::string& name : environment.sys->listDirectory(environment.deviceDirectory)) {
        const int number = HotPlugWatcher::hidrawNumber(name.c_str());
        if (number < 0 || number > kHighestNumber)
            continue;
        const int fd = openModuleNode(environment, number);
        if (fd < 0)
            continue;
        environment.sys->close(fd);
        numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

int k2_GetModuleCount(const Brix2Environment& environment)
{
    return static_cast<int>(k2_GetModuleNumbers(environment).size());
}

int k2_GetModuleCount()
{
    return k2_GetModuleCount(Brix2Environment{});
}

int k2_OpenDevice(BrixHID* object, int firstIndex)
{
    return openAt(object, firstIndex < 0 ? 0 : firstIndex, false);
}

int k2_OpenDeviceNumber(BrixHID* object, int number)
{
    return openAt(object, number, true);
}

int k2_CloseDevice(BrixHID* object)
{
    if (!object)
        return EINVAL;
    if (object->watcher && object->watcher->onWatcherThread())
        return EDEADLK;
    return ClosePort(object);
}

int ClosePort(BrixHID* object)
{
    if (object->fd >= 0) {
        object->env.sys->close(object->fd);
        object->fd = -1;
    }
    object->index = -2;
    object->watchedIndex = -2;
    if (object->watcher) {
        object->watcher->stop();
        object->watcher.reset();
    }
    object->wipeKeys();
    object->lock.close();
    object->settings.wipe();
    return 0;
}

int GetBrixID(BrixHID* object)
{
    return object ? object->index : -1;
}

int SetModuleType(BrixHID*, int type)
{
    return type == 1 ? 0 : static_cast<int>(kNotSupported);
}

int SetBrixFunctionality(BrixHID*, int)
{
    return kNotSupported;
}

int CheckModuleExistence(BrixHID* object)
{
    if (!object)
        return EINVAL;
    if (object->index < 0)
        return 0;
    if (const int error = object->lock.lock())
        return error;
    const int fd = openModuleNode(object->env, object->index);
    if (fd >= 0)
        object->env.sys->close(fd);
    object->lock.unlock();
    return fd >= 0 ? 1 : 0;
}

int SetCallBackProc(BrixHID* object, BrixCallback callback, void* user)
{
    if (!object)
        return EINVAL;
    {
        std::lock_guard<std::mutex> guard(object->mutex);
        object->callback = callback;
        object->callbackUser = user;
    }
    return startWatcher(object);
}

int SetAttachCallBackProc(BrixHID* object, BrixAttachCallback callback)
{
    if (!object)
        return EINVAL;
    {
        std::lock_guard<std::mutex> guard(object->mutex);
        object->attachCallback = callback;
    }
    return startWatcher(object);
}

int SetCallBackWithIDProc(BrixHID* object, BrixCallbackWithID callback, void* user)
{
    if (!object)
        return EINVAL;
    {
        std::lock_guard<std::mutex> guard(object->mutex);
        object->callbackWithId = callback;
        object->callbackWithIdUser = user;
    }
    return startWatcher(object);
}

int SetCallbackErrorHandlerProc(BrixHID* object, BrixErrorHandler handler)
{
    if (!object)
        return EINVAL;
    std::lock_guard<std::mutex> guard(object->mutex);
    object->errorHandler = handler;
    return 0;
}

int GetCallbackThreadErrorNumber(BrixHID* object)
{
    return object ? object->threadError.load() : EINVAL;
}
