// Line-driven front end of the tunnel codec and packet helpers for the Python checks.
// Each input line is one command; each answer is one line of decimal code and hex bytes.
//   encap CIPHER HASH CKEY HKEY SPI SEQ COMPRESSION INNER  -> CODE OUTER
//   decap CIPHER HASH CKEY HKEY COMPRESSION OUTER          -> CODE INNER
//   src ADDRESS PACKET | dst ADDRESS PACKET | mss VALUE PACKET -> 0 PACKET
// CIPHER "-" means none; keys are 64 bytes in hex.
#include "packet/EthRequest.h"
#include "packet/PacketHelpers.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/tests/PraxTestSupport.h"

#include <arpa/inet.h>

#include <iostream>
#include <sstream>
#include <string>

using praxtest::Bytes;

namespace {

Bytes fromHex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    BuffToHexStr(out.data(), bytes.data(), bytes.size());
    out.resize(bytes.size() * 2);
    return out.empty() ? "-" : out;
}

const char* cipherName(const std::string& name) {
    return name == "-" ? nullptr : name.c_str();
}

std::string run(const std::string& line, QCompress& qc) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "encap" || command == "decap") {
        std::string cipher, hash, cipherKey, hashKey;
        in >> cipher >> hash >> cipherKey >> hashKey;
        const Bytes ck = fromHex(cipherKey);
        const Bytes hk = fromHex(hashKey);
        if (ck.size() != 64 || hk.size() != 64) {
            return "bad keys";
        }
        const bool decrypt = command == "decap";
        praxtest::Association sa(decrypt, cipherName(cipher), ck.data(), hash.c_str(), hk.data());
        if (sa.status != CRYPTO_SUCCESS) {
            return "setup " + std::to_string(sa.status);
        }
        uint32_t spi = 0, sequence = 0;
        unsigned compression = 0;
        std::string packet;
        if (!decrypt) {
            in >> spi >> sequence;
        }
        in >> compression >> packet;
        _ETH_REQUEST* request = praxtest::makeRequest(fromHex(packet));
        E_PRAX_ERROR rc;
        if (decrypt) {
            const uint8_t* ip = RequestPacket(request);
            const std::size_t at = GetIpHeaderLength(request) + 8;
            const uint16_t announced = at + 3 <= RequestCapturedLength(request)
                                           ? static_cast<uint16_t>(ip[at + 1] | ip[at + 2] << 8)
                                           : 0;
            rc = DecapsulateEthernetPacket(&qc, &sa.sa, static_cast<uint8_t>(compression), request, 0, announced);
        } else {
            S_BSAD copy = sa.sa;
            copy.spi = spi;
            copy.sequence = sequence;
            copy.ip = {inet_addr("192.0.2.10"), inet_addr("198.51.100.20")};
            copy.udp = {htons(4500), htons(4500)};
            rc = EncapsulateEthernetPacket(&qc, &copy, static_cast<uint8_t>(compression), request, 0, 0,
                                           spi == 7);
        }
        const std::string answer = std::to_string(rc) + " " + toHex(praxtest::packetOf(request));
        ReleaseRequest(request);
        return answer;
    }
    if (command == "src" || command == "dst" || command == "mss") {
        std::string value, packet;
        in >> value >> packet;
        _ETH_REQUEST* request = praxtest::makeRequest(fromHex(packet));
        if (command == "src") {
            SetPacketSrcAddr(request, inet_addr(value.c_str()));
        } else if (command == "dst") {
            SetPacketDstAddr(request, inet_addr(value.c_str()));
        } else {
            SetPacketMss(request, htons(static_cast<uint16_t>(std::stoul(value))));
        }
        const std::string answer = "0 " + toHex(praxtest::packetOf(request));
        ReleaseRequest(request);
        return answer;
    }
    return "unknown command";
}

}  // namespace

int main() {
    praxtest::CrlibSession session;
    QCompress qc;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << run(line, qc) << std::endl;
    }
    return 0;
}
