// Arbitrary zones files: the handler must judge them without crashing or reading past a field.
#include "tokens/ZonesFileHandler.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// One private file for the whole run, removed at exit.
struct ScratchFile {
    ScratchFile() {
        const int fd = ::mkstemp(&path[0]);
        if (fd >= 0) ::close(fd);
    }
    ~ScratchFile() { ::unlink(path.c_str()); }
    std::string path = "/tmp/quilox-zones-fuzz.XXXXXX";
};

const std::string& scratchFile() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    quilox::ZonesFileHandler handler(scratchFile());
    for (const auto& zone : handler.getZones()) {
        (void)handler.getServers(zone.name());
        (void)handler.getZoneNumber(zone.name());
    }
    (void)handler.getServers();
    (void)handler.getDefaultPort();
    return 0;
}
