// Arbitrary zones files: the handler must judge them without crashing or reading past a field.
#include "FuzzScratchDirectory.h"
#include "tokens/ZonesFileHandler.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {
// The path is made on the first call and then reused, so each input overwrites the previous one
// and no files pile up.
const std::string& scratchFile() {
    static const std::string path = fuzzScratchDirectory().file("zones.ini");
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // The inner block closes the stream, so the whole input is in the file before the handler
        // opens it.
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
