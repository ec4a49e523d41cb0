// Fuzzes the packet path with a client's policy in place. Byte 0 chooses whether the rest is a
// whole IPv4 packet as captured, or an inner packet that the gateway seals first, so the checks
// behind the ICV (re-parse, match, window, outbound stage) are reached.
#include "service/packetpath/tests/PacketPathFixture.h"

#include <algorithm>

namespace {

struct Fixture {
    praxtest::CrlibSession session;
    pathtest::Path path;
    uint32_t sequence = 1;
    Fixture() { path.addClientPolicy(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Fixture* fixture = new Fixture();
    if (size < 2) {
        return 0;
    }
    const std::size_t length = std::min<std::size_t>(size - 1, ETH_PACKET_AREA);
    const pathtest::Bytes bytes(data + 1, data + 1 + length);
    _ETH_REQUEST* request = nullptr;
    if ((data[0] & 1) != 0 && bytes.size() <= 1400) {
        request = fixture->path.sealedByGateway(bytes, pathtest::kSpiIn, fixture->sequence++);
    } else {
        request = praxtest::makeRequest(bytes);
    }
    if (request == nullptr) {
        return 0;
    }
    fixture->path.path.process(request, 0);
    ReleaseRequest(request);
    return 0;
}
