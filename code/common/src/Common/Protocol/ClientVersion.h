#pragma once

#include <cstdint>

namespace quilox {
namespace messages {
class Version;
}

// The client's own version, sent in every login and compared with the server's.
class ClientVersion {
public:
    static constexpr std::uint32_t MAJOR = 6;
    static constexpr std::uint32_t MINOR = 10;
    static constexpr std::uint32_t RELEASE = 1;
    static constexpr std::uint32_t REVISION = 42544;

    static void fill(messages::Version* version);
    // Negative, zero or positive as the version is older than, equal to or newer than
    // the client's, comparing major, minor, release and revision in that order.
    static int compare(const messages::Version& version);
    static bool isNewer(const messages::Version& version) { return compare(version) > 0; }
};

}  // namespace quilox
