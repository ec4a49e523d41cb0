#pragma once

#include <cstdint>

namespace quilox {

class ConfigFile;

// The largest request the tunnel service's gRPC server accepts. A login's split modern
// policies easily pass gRPC's default of 4 MiB, so the limit is a setting: key
// "GrpcReceiveLimit" of section [XANT], in bytes, default 64 MiB. Values below 4 MiB or
// above 2 GiB - 1 fall back to the default.
class PraxReceiveLimit {
public:
    static constexpr const char* SECTION = "XANT";
    static constexpr const char* KEY = "GrpcReceiveLimit";
    static constexpr std::int32_t DEFAULT = 64 * 1024 * 1024;
    static constexpr std::int32_t MINIMUM = 4 * 1024 * 1024;

    static std::int32_t fromConfig(const ConfigFile& config);
};

}  // namespace quilox
