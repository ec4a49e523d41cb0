#pragma once

#include "Utilities/DNS.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quilox {

// Host records by zone, ascending; zone 255 holds the records that stand in the
// hosts file outside the agent's block.
using ZoneRecords = std::map<std::uint32_t, std::vector<DNS>>;

// The hosts file as the agent reads and writes it: the machine's own lines, kept
// byte for byte, and after them one marked block of VPN records.
class HostsFileText {
public:
    static constexpr std::uint32_t DEFAULTS_ZONE = 255;
    static constexpr std::size_t MAX_SIZE = 20000;
    static constexpr const char* BEGIN_MARKER = "# Begin of VPN Service List";
    static constexpr const char* END_MARKER = "# End of VPN Service List";

    struct Parsed {
        std::string outside;        // every line outside the block, verbatim
        std::vector<DNS> defaults;  // the address and first name of each record line outside it
        bool hasBlock = false;      // a block of ours was found
    };

    // Lines from a begin marker up to an end marker are the block; the one blank line
    // the agent writes before a block goes with it.
    static Parsed parse(const std::string& text);
    // The machine's lines, then, when a zone other than 255 has records, a blank line
    // and the block: "\t" ip "\t\t" name per record between the two marker lines.
    static std::string build(const std::string& outside, const ZoneRecords& zones);
};

}  // namespace quilox
