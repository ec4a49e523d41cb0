#pragma once

#include "transport/Brix3HID.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Brix3Fuzz {

// A hidraw node whose input reports are cut from the fuzz data: each is a length byte, a flag
// byte (bit 0: carry this command's identifier, bit 1: carry the next one at bytes 4 to 7) and
// the bytes. Reports are ready only once a command was written. No folder lists a node.
class ReportSys : public Brix3::HidrawSys
{
public:
    Brix3::Brix3HID_Port* port = nullptr;

    void reset(const unsigned char* data, std::size_t size)
    {
        mData = data;
        mSize = size;
        mOffset = 0;
        mSent = false;
    }
    std::vector<std::string> listDirectory(const std::string&) override { return {}; }
    int open(const std::string&, int) override { return -1; }
    ssize_t write(int, const void*, std::size_t length) override
    {
        mSent = true;
        return static_cast<ssize_t>(length);
    }
    int poll(pollfd* fds, nfds_t count, int) override
    {
        for (nfds_t i = 0; i < count; ++i) {
            fds[i].revents = 0;
        }
        if (!mSent || mOffset + 2 > mSize) {
            return 0;
        }
        fds[0].revents = POLLIN;
        return 1;
    }
    ssize_t read(int, void* buffer, std::size_t length) override
    {
        const std::size_t wanted = mData[mOffset];
        const unsigned flags = mData[mOffset + 1];
        mOffset += 2;
        const std::size_t size = std::min({wanted, length, mSize - mOffset});
        auto* out = static_cast<unsigned char*>(buffer);
        std::memcpy(out, mData + mOffset, size);
        mOffset += size;
        const std::uint32_t id = port->transactionId;
        if ((flags & 1) != 0 && size >= 4) {
            std::memcpy(out, &id, 4);
        }
        if ((flags & 2) != 0 && size >= 8) {
            const std::uint32_t next = id + 1;
            std::memcpy(out + 4, &next, 4);
        }
        return static_cast<ssize_t>(size);
    }

private:
    const unsigned char* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mOffset = 0;
    bool mSent = false;
};

} // namespace Brix3Fuzz
