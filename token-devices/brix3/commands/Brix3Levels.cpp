#include "commands/Brix3Levels.h"

#include "commands/Brix3Commands.h"

namespace Brix3 {

namespace {

// Identifier `index` (0 to 3) of the level chain.
std::uint16_t dfOfChain(std::size_t index)
{
    return static_cast<std::uint16_t>(Brix_DFPath[2 * index] << 8 | Brix_DFPath[2 * index + 1]);
}

} // namespace

std::vector<std::uint16_t> levelPath(std::uint32_t level, bool adminless)
{
    if (level > 3 || (level == 2 && adminless)) {
        return {};
    }
    std::vector<std::uint16_t> path;
    for (std::size_t i = 0; i <= level; ++i) {
        if (!(adminless && i == 2)) {
            path.push_back(dfOfChain(i));
        }
    }
    return path;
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
    if (selectPath(context, levelPath(3, false)) == kSuccess || selectPath(context, levelPath(3, true)) == kSuccess) {
        return 3;
    }
    for (int level = 2; level >= 0; --level) {
        if (selectPath(context, levelPath(static_cast<std::uint32_t>(level), false)) == kSuccess) {
            return level;
        }
    }
    return -1;
}

} // namespace Brix3
