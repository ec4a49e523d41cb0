#pragma once

namespace quilox {

// SIGTERM and SIGINT as a request to stop: blocked in every thread (block() must run
// before any thread starts) and taken by wait().
class StopSignals {
public:
    static void block();
    // Returns the signal that arrived.
    static int wait();
};

}  // namespace quilox
