#include "hosts/HostRecordCheck.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace quilox {
namespace {

bool isSpaceOrControl(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// The record's texts as a log or error can show them: control characters as "\xNN".
std::string printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 0x0F];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace

std::string HostRecordCheck::problemOf(const DNS& record) {
    in_addr address{};
    if (record.ip.find('\0') != std::string::npos || inet_pton(AF_INET, record.ip.c_str(), &address) != 1) {
        return "address is not an IPv4 address";
    }
    if (!record.name.empty() && record.name.front() == '-') {
        return "name begins with \"-\"";
    }
    for (const char c : record.name) {
        if (isSpaceOrControl(static_cast<unsigned char>(c))) {
            return "name holds white space or a control character";
        }
        if (c == '#') {
            return "name holds \"#\"";
        }
    }
    return "";
}

void HostRecordCheck::check(const DNS& record, std::uint32_t zone) {
    const std::string problem = problemOf(record);
    if (!problem.empty()) {
        throw std::invalid_argument("Invalid host record for zone " + std::to_string(std::uint64_t(zone) + 1) +
                                    " (ip \"" + printable(record.ip) + "\", name \"" + printable(record.name) +
                                    "\"): " + problem);
    }
}

}  // namespace quilox
