#pragma once

#include <array>
#include <optional>
#include <string>

#include <sys/types.h>

namespace Brix3 {

// The token-issuer values the library needs, read from a settings file that only its owner
// (root) may change:
//   HostIdentifier = <8 printable characters>     sent in mutual authentication
//   FactoryReference = <7 printable characters>   level-3 reference data as issued
class Brix3Settings
{
public:
    // Reads the file; a missing, unsafe or malformed file leaves both values unset.
    // 0, ENOENT, EACCES (owner or mode unsafe) or EINVAL.
    int load(const std::string& path, uid_t owner);

    const std::optional<std::array<unsigned char, 8>>& hostIdentifier() const { return mHost; }
    // The factory text with its terminating zero, as the token compares it.
    const std::optional<std::array<unsigned char, 8>>& factoryReference() const { return mFactory; }

private:
    std::optional<std::array<unsigned char, 8>> mHost;
    std::optional<std::array<unsigned char, 8>> mFactory;
};

} // namespace Brix3
