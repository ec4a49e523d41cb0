/*
 * Judges a sequence number by its signed distance from the highest one and keeps a 64-bit record
 * of those accepted. ReplayGuard runs both steps under a lock picked by the entry's address, which
 * several entries may share.
 */
#include "service/packetpath/ReplayWindow.h"

#include "policies/SpadEntry.h"

#include <functional>

namespace {
constexpr int32_t kWindowBits = 64;
}

bool replayFresh(uint32_t highest, uint64_t window, uint32_t received) {
    // The signed difference survives wrap-around: highest 0xFFFFFFFE and received 1 give d = 3, so
    // 1 counts as newer.
    const auto d = static_cast<int32_t>(received - highest);
    if (d > 0) {
        return true;
    }
    if (d <= -kWindowBits) {
        return false;
    }
    return ((window >> static_cast<unsigned>(-d)) & 1u) == 0;
}

void replayRecord(uint32_t& highest, uint64_t& window, uint32_t received) {
    const auto d = static_cast<int32_t>(received - highest);
    if (d >= 0) {
        // Shifting by 64 or more is undefined, so a longer jump restarts the window with bit 0
        // alone.
        window = d < kWindowBits ? ((window << static_cast<unsigned>(d)) | 1u) : 1u;
        highest = received;
    } else if (d > -kWindowBits) {
        window |= uint64_t{1} << static_cast<unsigned>(-d);
    }
}

std::mutex& ReplayGuard::lockOf(const CSPADEntry& entry) {
    return locks_[std::hash<const void*>()(&entry) % locks_.size()];
}

bool ReplayGuard::mayAccept(const CSPADEntry& entry, uint32_t received) {
    std::lock_guard<std::mutex> held(lockOf(entry));
    return replayFresh(entry.sa.sequence, entry.replayWindow, received);
}

bool ReplayGuard::accept(CSPADEntry& entry, uint32_t received) {
    std::lock_guard<std::mutex> held(lockOf(entry));
    if (!replayFresh(entry.sa.sequence, entry.replayWindow, received)) {
        return false;
    }
    replayRecord(entry.sa.sequence, entry.replayWindow, received);
    return true;
}
