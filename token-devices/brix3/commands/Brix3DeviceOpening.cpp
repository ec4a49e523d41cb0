#include "commands/Brix3DeviceOpening.h"

#include "commands/Brix3Commands.h"
#include "library/Brix3Library.h"
#include "library/Brix3LibraryState.h"

#include <mutex>
#include <string>

namespace Brix3 {

Status SCOpenDevice(std::uint8_t moduleIndex, DeviceContext* context)
{
    LibraryState& s = state();
    if (const Status valid = ValidateDeviceContext(context, false); valid != kSuccess) {
        return valid;
    }
    SlotPtr slot;
    {
        std::lock_guard<std::mutex> guard(s.tableMutex);
        if (moduleIndex < kModuleSlots) {
            slot = s.slots[moduleIndex];
        }
    }
    if (!slot) {
        return kModuleMissing;
    }
    if (context->open) {
        SCCloseDevice(context);
    }
    std::unique_lock<std::recursive_timed_mutex> lock(s.initLock, std::defer_lock);
    if (!lock.try_lock_for(s.env.initWait)) {
        return kInitTimeout;
    }
    const auto slash = slot->path.find_last_of('/');
    const std::string name = lowered(slash == std::string::npos ? slot->path : slot->path.substr(slash + 1));
    {
        std::lock_guard<std::mutex> guard(slot->mutex);
        if (slot->removed) {
            return kModuleMissing;
        }
        if (!slot->port) {
            if (Brix3HID_OpenDeviceByName(*s.env.sys, s.env.deviceDir, slot->path, slot->port) != 0) {
                return kOpenDeviceFailed;
            }
            slot->port->readTimeoutMs = s.env.readTimeoutMs;
        }
        ++slot->basicCount;
    }
    context->slot = slot;
    context->moduleName = name;
    context->moduleIndex = moduleIndex;
    context->channel = 0;
    context->smClass = 0;
    context->smResponse = false;
    context->dead = false;
    context->open = true;
    return kSuccess;
}

Status SCCloseDevice(DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    bool channelOpen = false;
    if (context->channel != 0) {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        channelOpen = (context->slot->channelMask & (1u << context->channel)) != 0;
    }
    if (channelOpen) {
        SCLogOut(context);
        SCManageChannel(0x80, context);
    }
    closeLocal(context);
    return kSuccess;
}

} // namespace Brix3
