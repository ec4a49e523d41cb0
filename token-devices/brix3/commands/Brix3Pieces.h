#pragma once

#include "commands/Brix3Commands.h"
#include "status/Brix3Codes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Brix3 {

// Runs `transfer(at, done, piece)` on pieces of 2048 bytes from `offset`; the first piece that
// does not answer 0x9000 ends it with its status.
template <typename Transfer>
Status inPieces(std::uint16_t offset, std::size_t length, Transfer transfer)
{
    for (std::size_t done = 0; done < length;) {
        const std::size_t piece = std::min<std::size_t>(kMaxTransfer, length - done);
        const std::size_t at = offset + done;
        if (at > 0x7FFF) {
            return kOffsetTooBig;
        }
        const Status status = transfer(static_cast<std::uint16_t>(at), done, piece);
        if (status != kCardSuccess) {
            return status;
        }
        done += piece;
    }
    return kSuccess;
}

} // namespace Brix3
