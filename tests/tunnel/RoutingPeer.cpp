// Line-driven front end of the splitter and the fragmentation-needed messages for the scapy
// check. Frames are the 14-byte link header and the IPv4 packet; each answer is one line of a
// decimal code and hex bytes ("-" for none).
//   frag MTU FRAME               -> RESULT FRAMES   (piece count or error; the pieces' frames joined)
//   toobig SRC DST MTU FRAME     -> 0 FRAME
//   read FRAME                   -> MTU DST         (getMtu/getDstAddrFromPacketTooBig; DST 4 bytes)
#include "packet/EthRequest.h"
#include "packet/PacketHelpers.h"
#include "routing/FragIPEx.h"
#include "routing/PacketTooBig.h"

#include <arpa/inet.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string frameHex(const _ETH_REQUEST* request) {
    const std::size_t length = request->frame->frameLength;
    std::string out(length * 2 + 1, '\0');
    BuffToHexStr(out.data(), request->frame->frame, length);
    out.resize(length * 2);
    return out;
}

_ETH_REQUEST* requestOf(const std::string& hex) {
    const Bytes frame = fromHex(hex);
    if (frame.size() < ETH_HEADER_SIZE || frame.size() > ETH_FRAME_AREA) {
        return nullptr;
    }
    _ETH_REQUEST* request = MakeEmptyRequest(11);
    std::memcpy(request->frame->frame, frame.data(), frame.size());
    request->frame->frameLength = static_cast<uint32_t>(frame.size());
    return request;
}

uint32_t address(const std::string& text) {
    in_addr a{};
    inet_pton(AF_INET, text.c_str(), &a);
    return a.s_addr;
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "frag") {
        unsigned mtu = 0;
        std::string hex;
        in >> mtu >> hex;
        _ETH_REQUEST* request = requestOf(hex);
        if (request == nullptr) {
            return "bad frame";
        }
        _ETH_REQUEST* pieces[FRAG_IP_MAX_PIECES] = {};
        const int result = FragIPEx(request, pieces, static_cast<uint16_t>(mtu));
        std::string frames;
        for (int i = 0; i < result; ++i) {
            frames += frameHex(pieces[i]);
            ReleaseRequest(pieces[i]);
        }
        ReleaseRequest(request);
        return std::to_string(result) + " " + (frames.empty() ? "-" : frames);
    }
    if (command == "toobig") {
        std::string source, destination, hex;
        unsigned mtu = 0;
        in >> source >> destination >> mtu >> hex;
        _ETH_REQUEST* big = requestOf(hex);
        if (big == nullptr) {
            return "bad frame";
        }
        _ETH_REQUEST* answer = MakePacketTooBig(big, address(source), address(destination), static_cast<uint16_t>(mtu));
        ReleaseRequest(big);
        if (answer == nullptr) {
            return "no answer";
        }
        const std::string text = "0 " + frameHex(answer);
        ReleaseRequest(answer);
        return text;
    }
    if (command == "read") {
        std::string hex;
        in >> hex;
        _ETH_REQUEST* request = requestOf(hex);
        if (request == nullptr) {
            return "bad frame";
        }
        const uint32_t mtu = getMtuFromPacketTooBig(request);
        const uint32_t dst = getDstAddrFromPacketTooBig(request);
        ReleaseRequest(request);
        char dstHex[9] = {};
        BuffToHexStr(dstHex, reinterpret_cast<const uint8_t*>(&dst), sizeof dst);
        return std::to_string(mtu) + " " + dstHex;
    }
    return "unknown command";
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << run(line) << std::endl;
    }
    return 0;
}
