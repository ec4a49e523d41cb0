#pragma once

#include <atomic>
#include <cstdint>

namespace quilox {

// The process id the client registered with setPID; 0 until it did.
class ClientPid {
public:
    std::uint32_t getClientPid() const { return pid_.load(); }
    void setClientPid(std::uint32_t pid) { pid_.store(pid); }

    // Whether the registered client still runs. An id never set counts as running, so
    // nothing is cleaned up before the client has registered.
    bool isClientRunning() const;
    // The id as a process of its own: 0, 1 and ids beyond a process id's range name none.
    static bool isUsable(std::uint32_t pid);

private:
    std::atomic<std::uint32_t> pid_{0};
};

}  // namespace quilox
