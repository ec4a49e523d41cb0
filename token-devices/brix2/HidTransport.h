#pragma once

#include <cstddef>

#include "Brix2Environment.h"

namespace Brix2 {

// Messages to and from an open module: every 8 bytes out travel as one 9-byte output report
// (report number 0 first); input is read until the expected bytes have arrived.
class HidTransport
{
public:
    HidTransport(const Brix2Environment& environment, int fd) : mEnvironment(environment), mFd(fd) {}

    // 0 or the system error.
    int send(const unsigned char* message, std::size_t length);
    // Reads exactly length bytes; a read of 0 bytes gives EIO, no reply in time ETIMEDOUT.
    int receive(unsigned char* buffer, std::size_t length);
    // Drops input that is already queued (a late or repeated reply); with a wait, first waits up
    // to that long for late input to arrive.
    void discardInput(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void pause();

private:
    const Brix2Environment& mEnvironment;
    int mFd;
};

} // namespace Brix2
