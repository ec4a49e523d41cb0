#pragma once

#include "library/Brix3Context.h"
#include "status/Brix3Codes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brix3 {

// The chain of level DFs, 3F01/3F02/3F03/3F04; every level path is a prefix of it (on an
// adminless module level 3 skips 3F03).
constexpr unsigned char Brix_DFPath[8] = {0x3F, 0x01, 0x3F, 0x02, 0x3F, 0x03, 0x3F, 0x04};

// Path of a level's DF (0 to 3) on the module, or empty when the level does not exist there
// (level 2 on an adminless module).
std::vector<std::uint16_t> levelPath(std::uint32_t level, bool adminless);
// Selects a path from the master file; 0 when the first status byte is 0x61, else the status.
// `fcpLength` (when given) receives the length of the FCP the card holds for GET RESPONSE.
Status selectPath(DeviceContext* context, const std::vector<std::uint16_t>& path, std::size_t* fcpLength = nullptr);
// Selects file `id` in the DF of `level`: 4098 for level 2 on an adminless module, 4145 for a
// level above 3.
Status selectLevelFile(DeviceContext* context, std::uint32_t level, std::uint16_t id,
                       std::size_t* fcpLength = nullptr);
// Selects the DF of `level` itself, with the same codes.
Status selectLevelDF(DeviceContext* context, std::uint32_t level);
// Selects file `fileId` in the DF of the current level, or that DF itself when `fileId` is 0.
Status SelectDefaultFile(DeviceContext* context, std::uint16_t fileId = 0, std::size_t* fcpLength = nullptr);
// The deepest level whose DF can be selected, or -1.
int findCurrentLevel(DeviceContext* context);
bool moduleAdminless(const DeviceContext* context);

} // namespace Brix3
