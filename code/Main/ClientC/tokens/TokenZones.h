#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuiloxToken.h"
#include "Server.h"
#include "Zone.h"

namespace quilox
{
// A token's zones and servers. Tokens with memories keep them on the token. The certificate
// kinds have none and keep them in a zones file: a PKCS#11 certificate token in
// "/etc/xant/ZoneFile<SHA-1 fingerprint of its certificate>.ini", a PKCS#12 file token beside its
// file or folder, at the token's path followed by ".ini" (readable before the files' password
// is given). A missing or invalid zones file gives no zones. Call under the token mutex.
class TokenZones
{
public:
    // Empty for tokens that keep their zones themselves, and for a certificate token whose
    // certificate cannot be read.
    static std::string zonesFilePath(QuiloxToken& token);
    static bool usesZonesFile(const QuiloxToken& token);

    explicit TokenZones(QuiloxToken& token);

    const std::vector<Zone>& zones() const { return mZones; }
    const std::vector<Server>& servers() const { return mServers; }
    std::uint8_t defaultZone() const { return mDefaultZone; }

private:
    std::vector<Zone> mZones;
    std::vector<Server> mServers;
    std::uint8_t mDefaultZone = 0;
};

// The tunnel port a server without one gets: the zones file's for the certificate kinds, else
// the token's tunnel settings'. Call under the token mutex.
std::uint16_t getTokenDefaultPort(QuiloxToken& token);
} // namespace quilox
