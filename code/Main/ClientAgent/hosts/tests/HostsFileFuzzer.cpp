// Any hosts file text: our rewrite keeps the machine's lines and records, and a record
// that passes the check adds exactly one line to the block.
#include "hosts/HostRecordCheck.h"
#include "hosts/HostsFileText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using quilox::DNS;
using quilox::HostRecordCheck;
using quilox::HostsFileText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const HostsFileText::Parsed parsed = HostsFileText::parse(text);

    // The first two lines of the input as a record from the client.
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    DNS record("vpn.example", "10.0.0.1");
    if (second != std::string::npos) {
        record = DNS(text.substr(0, first), text.substr(first + 1, second - first - 1));
    }
    const bool accepted = HostRecordCheck::problemOf(record).empty();

    quilox::ZoneRecords zones;
    zones[255] = parsed.defaults;
    zones[0] = {accepted ? record : DNS("vpn.example", "10.0.0.1")};
    const std::string written = HostsFileText::build(parsed.outside, zones);

    std::string expected = parsed.outside;
    if (!expected.empty() && expected.back() != '\n') {
        expected += '\n';
    }
    const HostsFileText::Parsed reread = HostsFileText::parse(written);
    if (reread.outside != expected || !reread.hasBlock || reread.defaults.size() != parsed.defaults.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < parsed.defaults.size(); ++i) {
        if (reread.defaults[i].ip != parsed.defaults[i].ip || reread.defaults[i].name != parsed.defaults[i].name) {
            std::abort();
        }
    }
    // Blank line, begin marker, one record, end marker.
    std::size_t added = 0;
    for (std::size_t i = expected.size(); i < written.size(); ++i) {
        added += written[i] == '\n';
    }
    if (written.compare(0, expected.size(), expected) != 0 || added != 4) {
        std::abort();
    }
    return 0;
}
