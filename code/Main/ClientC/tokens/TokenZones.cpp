#include "tokens/TokenZones.h"

#include "Config/FilesPathHandler.h"
#include "Config/Loggable.h"
#include "PKIToken.h"
#include "PraxSettings.h"
#include "Utilities/TextConversions.h"
#include "tokens/ZonesFileHandler.h"

namespace quilox
{
bool TokenZones::usesZonesFile(const QuiloxToken& token)
{
    return token.type() == TokenLib::Token::Certificate || token.type() == TokenLib::Token::Pfx;
}

std::uint16_t getTokenDefaultPort(QuiloxToken& token)
{
    if (TokenZones::usesZonesFile(token))
    {
        const std::string path = TokenZones::zonesFilePath(token);
        return path.empty() ? ZonesFileHandler::defaultPort : ZonesFileHandler(path).getDefaultPort();
    }
    PraxSettings settings;
    token.readPraxSettings(settings);
    return settings.getPraxPort();
}

std::string TokenZones::zonesFilePath(QuiloxToken& token)
{
    if (token.type() == TokenLib::Token::Pfx)
        return Utilities::to_utf8(token.path()) + ".ini";
    if (token.type() != TokenLib::Token::Certificate)
        return {};
    const auto* pki = dynamic_cast<const TokenLib::PKIToken*>(token.getRawToken());
    const std::string fingerprint = pki ? pki->getX509Certificate().getFingerPrint() : std::string();
    if (fingerprint.empty())
        return {};
    return FilesPathHandler::getConfigsDirectory() + "ZoneFile" + fingerprint + ".ini";
}

TokenZones::TokenZones(QuiloxToken& token)
{
    if (!usesZonesFile(token))
    {
        token.readZones(mZones);
        token.readServers(mServers);
        mDefaultZone = token.getDefaultZone();
        return;
    }
    const std::string path = zonesFilePath(token);
    if (path.empty())
        return;
    ZonesFileHandler file(path);
    if (!file.isValid())
    {
        Loggable::printLogInFile(spdlog::level::warn, "No zones in the zones file " + path + ": " + file.getLastError());
        return;
    }
    mZones = file.getZones();
    mServers = file.getServers();
    mDefaultZone = file.getDefaultZone();
}
} // namespace quilox
