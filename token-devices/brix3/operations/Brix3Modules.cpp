// Module, handle and open/close operations.
#include "operations/Brix3Api.h"

#include "commands/Brix3Commands.h"
#include "commands/Brix3DeviceOpening.h"
#include "commands/Brix3InfoCommands.h"
#include "commands/Brix3Levels.h"
#include "commands/Brix3SecureSession.h"
#include "library/Brix3Library.h"
#include "operations/Brix3Operation.h"

#include <algorithm>
#include <cstring>

namespace Brix3 {

namespace {

constexpr std::size_t kNameBytes = 16;

// Level structure and adminless flag of the module (steps run under the module lock).
Status readLevels(DeviceContext* context)
{
    const int level = findCurrentLevel(context);
    if (level <= 0) {
        return kNoLevel;
    }
    if (selectPath(context, levelPath(1, false)) != kSuccess) {
        return kCatastrophic;
    }
    unsigned char list[2 * 255];
    std::size_t received = 0;
    const Status listed = SCDirList(list, 255, &received, context);
    if (listed != kCardSuccess) {
        return kCatastrophic;
    }
    const auto ids = parseDirList(list, received);
    {
        std::lock_guard<std::mutex> guard(context->slot->mutex);
        context->slot->adminless = std::find(ids.begin(), ids.end(), 0x3F04) != ids.end() ? 1 : 0;
    }
    context->currentLevel = static_cast<std::uint32_t>(level);
    return selectPath(context, levelPath(context->currentLevel, moduleAdminless(context)));
}

// A fixed-length answer sent without the module lock; its status is kept as the last one.
Status fixedAnswer(unsigned char* buffer, std::size_t size, std::size_t needed, DeviceContext* context,
                   Status (*command)(unsigned char*, std::size_t, DeviceContext*))
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || size < needed) {
        return kBadArgument;
    }
    const Status status = command(buffer, size, context);
    Brix_errCode = status;
    return result(status);
}

} // namespace

Status GetModuleCount(std::uint32_t* count)
{
    return SCGetModuleCount(count);
}

Status ListAllModules(std::uint8_t* indexes, std::uint32_t* count)
{
    return SCListAllModules(indexes, count);
}

Status CreateHandle(DeviceContext** handle)
{
    return SCCreateHandle(handle);
}

Status ReleaseHandle(DeviceContext* handle)
{
    return SCReleaseHandle(handle);
}

Status SetAttachCallback(Brix3Callback callback, void* userData, DeviceContext* context)
{
    return SCSetAttachCallback(callback, userData, context);
}

Status SetDetachCallback(Brix3Callback callback, void* userData, DeviceContext* context)
{
    return SCSetDetachCallback(callback, userData, context);
}

Status GetLibVersion(_Version* version)
{
    return SCGetLibVersion(version);
}

Status GetSerialNumber(unsigned char* buffer, std::size_t size, DeviceContext* context)
{
    return fixedAnswer(buffer, size, 8, context, SCGetSerialNumber);
}

Status GetRemainingMemorySize(unsigned char* buffer, std::size_t size, DeviceContext* context)
{
    return fixedAnswer(buffer, size, 4, context, SCGetRemainingMemorySize);
}

Status SetModuleName(const unsigned char* name, std::size_t length, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (name == nullptr || length == 0 || length > kNameBytes) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const Status selected = SCSelectFile(0, nullptr, 0, 0, context);
    if ((selected >> 8) != 0x61) {
        return selected;
    }
    return result(SCSetDFName(name, length, context));
}

Status GetModuleName(unsigned char* buffer, std::size_t* length, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (buffer == nullptr || length == nullptr || *length < kNameBytes) {
        return kBadArgument;
    }
    std::memset(buffer, 0, kNameBytes);
    const std::size_t capacity = std::min(*length, kNameBytes);
    *length = 0;
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    const Status selected = SCSelectFile(0, nullptr, 0, 0, context);
    if ((selected >> 8) != 0x61) {
        return selected;
    }
    unsigned char fcp[256];
    std::size_t received = (selected & 0xFF) == 0 ? 256 : (selected & 0xFF);
    const Status status = SCGetResponse(fcp, &received, context);
    if (status != kCardSuccess) {
        return status;
    }
    std::size_t found = capacity;
    if (FindFCPTLVTag(fcp, received, 0x84, buffer, &found)) {
        *length = found;
    }
    return kSuccess;
}

Status GetModuleInfo(_ModuleInfo* info, DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (info == nullptr) {
        return kBadArgument;
    }
    Brix3Operation operation(context);
    if (operation.status() != kSuccess) {
        return operation.status();
    }
    unsigned char serial[8] = {};
    Status status = SCGetSerialNumber(serial, sizeof serial, context);
    if (status != kCardSuccess) {
        return status;
    }
    static const std::uint16_t kMemory[] = {0, 32255, 32223, 65535};
    static const std::uint16_t kKeys[] = {0, 64, 128, 256};
    info->memorySize = serial[0] <= 3 ? kMemory[serial[0]] : 0;
    info->keyCapacity = serial[1] <= 3 ? kKeys[serial[1]] : 0;
    return result(SCGetVersionInfo(info->version, context));
}

Status OpenDevice(std::uint8_t moduleIndex, std::uint8_t channelType, _UserType userType, const unsigned char* key,
                  std::size_t keyLength, std::uint8_t algorithm, DeviceContext* context, void* appContext)
{
    if (const Status valid = ValidateDeviceContext(context, false); valid != kSuccess) {
        return valid;
    }
    if (moduleIndex >= kModuleSlots || channelType > 1) {
        return kBadArgument;
    }
    if (context->open) {
        if (CloseDevice(context) == kCloseFailed) {
            return kCloseFailed;
        }
    }
    if (const Status opened = SCOpenDevice(moduleIndex, context); opened != kSuccess) {
        return opened;
    }
    Status status = kSuccess;
    {
        Brix3Operation operation(context);
        status = operation.status();
        if (status == kSuccess && channelType == kLogicalChannel && context->channel == 0) {
            status = SCManageChannel(0, context);
            status = status == kCardSuccess ? kSuccess : kManageChannelFailed;
        }
        unsigned char serial[8] = {};
        if (status == kSuccess) {
            status = result(SCGetSerialNumber(serial, sizeof serial, context));
        }
        if (status == kSuccess) {
            status = readLevels(context);
        }
    }
    if (status != kSuccess) {
        SCCloseDevice(context);
        return status;
    }
    if (key != nullptr && keyLength != 0 && channelType == kLogicalChannel) {
        status = StartSecureMessaging(userType, key, keyLength, algorithm, context, appContext);
        if (status != kSuccess) {
            SCCloseDevice(context);
            return status;
        }
    }
    return kSuccess;
}

Status CloseDevice(DeviceContext* context)
{
    if (const Status valid = ValidateDeviceContext(context, true); valid != kSuccess) {
        return valid;
    }
    if (context->smClass != 0 || context->smResponse) {
        if (StopSecureMessaging(context) != kSuccess) {
            return kStopSecureMessagingFailed;
        }
    }
    if (context->channel != 0) {
        const Status closed = SCManageChannel(0x80, context);
        if (closed != kCardSuccess) {
            SCCloseDevice(context);
            return closed;
        }
    }
    return SCCloseDevice(context) == kSuccess ? kSuccess : kCloseFailed;
}

} // namespace Brix3
