// Anti-replay state of a receiving entry: the highest accepted sequence number (the receiving
// association's sequence field) and a 64-bit window, bit k standing for highest - k.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

class CSPADEntry;

// True when `received` may still be accepted: above the highest, or inside the window with
// its bit clear.
bool replayFresh(uint32_t highest, uint64_t window, uint32_t received);
// Records an accepted number: a higher one moves the window, a late one sets its bit.
void replayRecord(uint32_t& highest, uint64_t& window, uint32_t received);

// Workers of one association check and record under one lock, so a number is accepted once.
class ReplayGuard {
public:
    // The cheap check before the datagram is opened.
    bool mayAccept(const CSPADEntry& entry, uint32_t received);
    // After the ICV is verified: checks again and records, as one step.
    bool accept(CSPADEntry& entry, uint32_t received);

private:
    std::mutex& lockOf(const CSPADEntry& entry);
    std::array<std::mutex, 64> locks_;
};
