// Report reassembly and response parsing of the HID transport on arbitrary input reports.
#include "transport/Brix3HID.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Input reports cut from the fuzz data: each is a length byte, a flag byte (bit 0: carry this
// command's identifier, bit 1: carry the next one at bytes 4 to 7) and the bytes.
class FuzzSys : public Brix3::HidrawSys
{
public:
    FuzzSys(const unsigned char* data, std::size_t size) : mData(data), mSize(size) {}

    Brix3::Brix3HID_Port* port = nullptr;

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
    const unsigned char* mData;
    std::size_t mSize;
    std::size_t mOffset = 0;
    bool mSent = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    FuzzSys sys(data + 2, size - 2);
    Brix3::Brix3HID_Port port(sys, "/dev/hidraw0");
    sys.port = &port;
    port.fd = 1000;
    port.readTimeoutMs = 0;
    if ((data[0] & 1) != 0) {
        port.outputLength = 128;
        port.inputLength = 129;
    }
    if ((data[0] & 2) != 0) {
        Brix3::Brix3HID_SendExecutionStateCommand(port);
        return 0;
    }
    const unsigned char apdu[] = {0x00, 0xB0, 0x00, 0x00, 0x10};
    std::vector<unsigned char> response(data[1] * 16u + 1);
    std::size_t length = response.size();
    if (Brix3::Brix3HID_SendAPDU(&port, apdu, sizeof apdu, response.data(), &length) == 0 && length > response.size()) {
        __builtin_trap();
    }
    port.fd = -1;
    return 0;
}
