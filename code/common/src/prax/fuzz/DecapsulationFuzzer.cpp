// Fuzzes the opening of tunnel datagrams and the parsing and helpers that run on what comes
// out. Byte 0 chooses the association, the compression flag and whether the rest is a raw
// frame or a body to seal (encrypt and sign) first, so the paths behind the ICV are reached.
#include "packet/EthRequest.h"
#include "packet/PacketChecksum.h"
#include "packet/PacketFormat.h"
#include "packet/PacketHelpers.h"
#include "packet/TunnelRecognizer.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/tests/OpenSslTunnel.h"

#include <memory>

using namespace praxtest;

namespace {

struct Fixture {
    CrlibSession session;
    QCompress qc;
    SuiteKeys keys[3] = {makeKeys("aes", "sha1", 1), makeKeys("", "md5", 2), makeKeys("aes256", "sha256", 3)};
    std::unique_ptr<Association> sa[3];
    Fixture() {
        for (int i = 0; i < 3; ++i) {
            const char* cipher = keys[i].cipher.empty() ? nullptr : keys[i].cipher.c_str();
            sa[i] = std::make_unique<Association>(true, cipher, keys[i].cipherKey, keys[i].hash.c_str(),
                                                  keys[i].hashKey);
        }
    }
};

void exercise(_ETH_REQUEST* request) {
    CPacketFormat format;
    if (!format.CheckAndFill(request)) {
        return;
    }
    IsPRAXed(request, &format);
    SetPacketMss(request, htons(1200));
    SetPacketSrcAddr(request, 0x0100000A);
    SetPacketDstAddr(request, 0x0200000A);
    AdjustTCPChecksum(request);
    ClearUdpChecksum(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size < 4) {
        return 0;
    }
    const uint8_t control = data[0];
    const int which = (control & 3) % 3;
    const uint8_t compression = (control >> 2) & 1;
    Bytes packet;
    uint16_t announced = 0;
    if ((control & 8) != 0) {
        const SuiteKeys& keys = fixture.keys[which];
        announced = static_cast<uint16_t>(data[2] | data[3] << 8);
        Bytes body(data + 4, data + size);
        if (!keys.cipher.empty()) {
            body.resize((body.size() + 15) / 16 * 16, 0);
        }
        if (body.size() > 1600) {
            return 0;
        }
        packet = outerDatagram(sealTunnel(keys, data[1], announced, 1, 2, body), 4500);
    } else {
        packet.assign(data + 1, data + size);
        if (packet.size() >= 32) {
            announced = static_cast<uint16_t>(packet[29] | packet[30] << 8);
        }
    }
    _ETH_REQUEST* request = makeRequest(packet);
    exercise(request);
    ReleaseRequest(request);
    request = makeRequest(packet);
    if (DecapsulateEthernetPacket(&fixture.qc, &fixture.sa[which]->sa, compression, request, 0, announced) == OK) {
        exercise(request);
    }
    ReleaseRequest(request);
    return 0;
}
