#include "Protocol/ClientVersion.h"

#include "messages.pb.h"

#include <array>

namespace quilox {

void ClientVersion::fill(messages::Version* version) {
    version->set_major(MAJOR);
    version->set_minor(MINOR);
    version->set_release(RELEASE);
    version->set_revision(REVISION);
}

int ClientVersion::compare(const messages::Version& version) {
    const std::array<std::uint32_t, 4> theirs = {version.major(), version.minor(), version.release(),
                                                 version.revision()};
    const std::array<std::uint32_t, 4> ours = {MAJOR, MINOR, RELEASE, REVISION};
    if (theirs < ours) {
        return -1;
    }
    return theirs == ours ? 0 : 1;
}

}  // namespace quilox
