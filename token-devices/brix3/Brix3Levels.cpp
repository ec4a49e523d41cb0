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

Status selectPath(DeviceContext* context, const std::vector<std::uint16_t>& path, std::size_t* fcpLength)
{
    std::vector<unsigned char> bytes;
    for (std::uint16_t id : path) {
        bytes.push_back(static_cast<unsigned char>(id >> 8));
        bytes.push_back(static_cast<unsigned char>(id));
    }
    const Status status = SCSelectFile(8, bytes.data(), bytes.size(), 4, context);
    if ((status >> 8) != 0x61) {
        return status;
    }
    if (fcpLength != nullptr) {
        *fcpLength = (status & 0xFF) == 0 ? 256 : (status & 0xFF);
    }
    return kSuccess;
}

bool moduleAdminless(const DeviceContext* context)
{
    return context->slot && context->slot->adminless != 0;
}

namespace {

// The level's DF, followed by `id` unless it is 0.
Status selectInLevel(DeviceContext* context, std::uint32_t level, std::uint16_t id, std::size_t* fcpLength)
{
    if (level > 3) {
        return kInvalidCase;
    }
    std::vector<std::uint16_t> path = levelPath(level, moduleAdminless(context));
    if (path.empty()) {
        return kAdminless;
    }
    if (id != 0) {
        path.push_back(id);
    }
    return selectPath(context, path, fcpLength);
}

} // namespace

Status selectLevelFile(DeviceContext* context, std::uint32_t level, std::uint16_t id, std::size_t* fcpLength)
{
    return selectInLevel(context, level, id, fcpLength);
}

Status selectLevelDF(DeviceContext* context, std::uint32_t level)
{
    return selectInLevel(context, level, 0, nullptr);
}

Status SelectDefaultFile(DeviceContext* context, std::uint16_t fileId, std::size_t* fcpLength)
{
    return selectInLevel(context, context->currentLevel, fileId, fcpLength);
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
