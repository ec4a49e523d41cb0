#pragma once

#include <array>
#include <string>

#include <sys/types.h>

namespace Brix2 {

using Block = std::array<unsigned char, 16>;

// The module maker's derivation block and the user-memory key used when a caller gives none,
// read from a settings file that only its owner may change:
//   DerivationBlock = <32 hex digits>
//   UserMemoryKey = <32 hex digits>
class Brix2Settings
{
public:
    ~Brix2Settings();

    // 0, ENOENT when the file is missing, EACCES when its owner or mode is unsafe,
    // EINVAL when a value is missing or malformed. Loads once; later calls answer the same.
    int load(const std::string& path, uid_t owner);

    const Block& derivationBlock() const { return mDerivation; }
    const Block& userMemoryKey() const { return mUserKey; }
    void wipe();

private:
    bool mLoaded = false;
    Block mDerivation{};
    Block mUserKey{};
};

} // namespace Brix2
