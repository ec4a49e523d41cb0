#include "Brix3Levels.h"

#include "Brix3Commands.h"

namespace Brix3 {

std::vector<std::uint16_t> levelPath(std::uint32_t level, bool adminless)
{
    switch (level) {
    case 0:
        return {0x3F01};
    case 1:
        return {0x3F01, 0x3F02};
    case 2:
        return adminless ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{0x3F01, 0x3F02, 0x3F03};
    case 3:
        return adminless ? std::vector<std::uint16_t>{0x3F01, 0x3F02, 0x3F04}
                         : std::vector<std::uint16_t>{0x3F01, 0x3F02, 0x3F03, 0x3F04};
    default:
        return {};
    }
}

Status selectPath(DeviceContext* context, const std::vector<std::uint16_t>& path)
{
    std::vector<unsigned char> bytes;
    for (std::uint16_t id : path) {
        bytes.push_back(static_cast<unsigned char>(id >> 8));
        bytes.push_back(static_cast<unsigned char>(id));
    }
    const Status status = SCSelectFile(8, bytes.data(), bytes.size(), 4, context);
    return (status >> 8) == 0x61 ? kSuccess : status;
}

bool moduleAdminless(const DeviceContext* context)
{
    return context->slot && context->slot->adminless != 0;
}

Status selectLevelFile(DeviceContext* context, std::uint32_t level, std::uint16_t id)
{
    if (level > 3) {
        return kInvalidCase;
    }
    std::vector<std::uint16_t> path = levelPath(level, moduleAdminless(context));
    if (path.empty()) {
        return kAdminless;
    }
    path.push_back(id);
    return selectPath(context, path);
}

int findCurrentLevel(DeviceContext* context)
{
    if (selectPath(context, {0x3F01, 0x3F02, 0x3F03, 0x3F04}) == kSuccess
        || selectPath(context, {0x3F01, 0x3F02, 0x3F04}) == kSuccess) {
        return 3;
    }
    if (selectPath(context, {0x3F01, 0x3F02, 0x3F03}) == kSuccess) {
        return 2;
    }
    if (selectPath(context, {0x3F01, 0x3F02}) == kSuccess) {
        return 1;
    }
    if (selectPath(context, {0x3F01}) == kSuccess) {
        return 0;
    }
    return -1;
}

} // namespace Brix3
