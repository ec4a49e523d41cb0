/*
 * Attaches the tokens registered in the configuration, keeps track of the selected one and carries
 * out changes to stored tokens. Construction loads the PKCS#11 module and attaches the listed
 * virtual token files; openToken then selects a token, and the login and zone queries work on that
 * selection. Changes address a token by index instead and go through tokenForWrite, which backs up
 * a virtual token's file first. These operations hold one recursive mutex, so they can call each
 * other. Indexes count from 0, while messages and the ":N" form count from 1.
 */
#include "tokens/ClientTokenManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include "Config/ConfigFile.h"
#include "TokenExceptions.h"
#include "TokenKeySettings.h"
#include "tokens/TokenZones.h"
#include "Utilities/AtomicFile.h"
#include "Utilities/Binary.h"
#include "Utilities/Exceptions.h"
#include <Poco/String.h>
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;
constexpr const char* kSection = "Token";
constexpr const char* kPath = "Path";
constexpr const char* kPkcs11 = "Pkcs11Dll";

// Empty pieces are dropped, so "a;;b;" and "a;b" both give a and b. A path that contains a
// semicolon cannot be represented.
std::vector<std::wstring> splitPaths(const std::wstring& text)
{
    std::vector<std::wstring> pieces;
    std::wstring piece;
    for (wchar_t c : text)
    {
        if (c == L';')
        {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
        }
        else
            piece += c;
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// Only ENOENT counts as gone. Any other error, such as a denied permission, counts as existing,
// because the caller unregisters what is gone. lstat looks at a link itself, so a link whose
// target is missing still exists.
bool pathExists(const std::wstring& path)
{
    struct stat st{};
    return ::lstat(Utilities::to_utf8(path).c_str(), &st) == 0 || errno != ENOENT;
}

// Returned without the dot and in lower case: "Card.PFX" gives "pfx".
std::string extensionOf(const std::wstring& path)
{
    return Poco::toLower(Poco::Path(Utilities::to_utf8(path)).getExtension());
}
} // namespace

// The cast holds only if the shared instance was created by this factory, so this function has to
// be the first to ask for it.
ClientTokenManager& ClientTokenManager::instance()
{
    return static_cast<ClientTokenManager&>(
        QuiloxTokenManager::instance([] { return new ClientTokenManager(configInstance()); }));
}

ClientTokenManager::ClientTokenManager(ConfigFile& config) : mConfig(config)
{
    // Registered before any token is attached. It clears the selection when the selected token is
    // detached; otherwise mCurrent would point to a token that is gone.
    registerDetachmentNotification([this](QuiloxToken* gone) {
        if (gone == mCurrent)
            mCurrent = nullptr;
    });
    usePredefinedPkcs11Library();
    attachPredefinedTokens();
    getAttachedTokens();
}

// The number is an index into the table: 3 gives "Virtual", and 6 or more gives empty text.
std::string ClientTokenManager::getTokenTypeString(std::uint32_t type)
{
    static const char* const names[] = {"Token-V2", "Token-V3", "PKCS11", "Virtual", "PKI", "PFX"};
    return type < 6 ? names[type] : std::string();
}

void ClientTokenManager::usePredefinedPkcs11Library()
{
    try
    {
        const auto path = mConfig.getWstringValue(kSection, kPkcs11, L"");
        // A false result becomes an exception, so both kinds of failure are logged and handled in
        // one place.
        if (!path.empty() && !loadPkcs11Library(path))
            throw Poco::LibraryLoadException(Utilities::to_utf8(path));
    }
    catch (const std::exception& e)
    {
        Loggable::printLogInFile(spdlog::level::err, std::string("Cannot load the PKCS#11 module: ") + e.what());
        try
        {
            // Clearing the setting keeps the next start from trying the same module again. If even
            // that cannot be saved, the error is dropped, because a bad module must not stop the
            // construction of the manager.
            mConfig.setStringValue(kSection, kPkcs11, L"");
        }
        catch (const std::exception&)
        {
        }
    }
}

// Builds the list of paths anew while attaching. A missing file is left out of it, while a file
// that fails to attach stays in.
void ClientTokenManager::attachPredefinedTokens()
{
    Lock lock(getMutex());
    std::wstring kept;
    for (const auto& piece : pathPieces())
    {
        if (!pathExists(piece))
        {
            Loggable::printLogInFile(spdlog::level::warn,
                                     "Virtual token file " + Utilities::to_utf8(piece) + " is gone; it is unregistered.");
            continue;
        }
        try
        {
            attach(piece, TokenLib::Token::Virtual);
        }
        catch (const std::exception& e)
        {
            // Kept: a file that cannot be read now may be readable at the next start.
            Loggable::printLogInFile(spdlog::level::err, "Cannot attach virtual token " + Utilities::to_utf8(piece) +
                                                             ": " + e.what());
        }
        kept += piece + L";";
    }
    // Saves only a changed text. "a;b" with both files present is rewritten once as "a;b;" and
    // then stays as it is.
    if (kept != mConfig.getWstringValue(kSection, kPath, L""))
        mConfig.setStringValue(kSection, kPath, kept);
}

std::vector<std::wstring> ClientTokenManager::pathPieces() const
{
    return splitPaths(mConfig.getWstringValue(kSection, kPath, L""));
}

// Every path gets a closing semicolon, so a and b are stored as "a;b;" and an empty list as empty
// text.
void ClientTokenManager::writePaths(const std::vector<std::wstring>& pieces)
{
    std::wstring text;
    for (const auto& piece : pieces)
        text += piece + L";";
    mConfig.setStringValue(kSection, kPath, text);
}

// The index refers to the list of tokens attached at this moment, so an index obtained before an
// attach or detach may now mean another token.
QuiloxToken* ClientTokenManager::getToken(std::size_t index)
{
    Lock lock(getMutex());
    const auto tokens = getAttachedTokens();
    if (index >= tokens.size())
        throw Poco::InvalidArgumentException("There is no token number " + std::to_string(index + 1) + ".");
    return tokens[index];
}

// Throws instead of returning null, which is why callers use the result unchecked. It takes no
// lock itself, and the pointer is good only while the token stays attached, so hold the mutex
// while using it.
QuiloxToken* ClientTokenManager::getCurrentToken() const
{
    if (mCurrent == nullptr)
        throw TokenLib::TokenNotFoundException("No token is selected.");
    return mCurrent;
}

void ClientTokenManager::openToken(long index)
{
    Lock lock(getMutex());
    if (index < 0)
        throw Poco::InvalidArgumentException("There is no token number " + std::to_string(index + 1) + ".");
    // The selection changes before the token is opened, so a token that fails to open remains
    // selected.
    mCurrent = getToken(static_cast<std::size_t>(index));
    openCurrentToken();
}

// Accepts either ":N", counted from 1, or a file path in UTF-8. ":2" selects index 1.
void ClientTokenManager::openToken(const std::string& text)
{
    Lock lock(getMutex());
    if (!text.empty() && text[0] == ':')
    {
        const std::string digits = text.substr(1);
        long number = 0;
        std::size_t used = 0;
        try
        {
            number = std::stol(digits, &used);
        }
        catch (const std::out_of_range&)
        {
            throw Poco::RangeException("Token number is out of range: " + digits);
        }
        catch (const std::exception&)
        {
            throw Poco::InvalidArgumentException("Token number is not a number: " + digits);
        }
        // std::stol stops at the first character that is not a digit. For "2x" it returns 2 with
        // one character used out of two, and the text is refused here.
        if (used != digits.size())
            throw Poco::InvalidArgumentException("Token number is not a number: " + digits);
        if (number < 1)
            throw Poco::InvalidArgumentException("There is no token number " + std::to_string(number) + ".");
        openToken(number - 1);
        return;
    }
    const auto path = Utilities::from_utf8(text);
    // Only "usf" is taken as a virtual token; any other extension, or none, means Pfx. attachFile
    // decides the other way round and falls back to Virtual.
    mCurrent = attach(path, extensionOf(path) == "usf" ? TokenLib::Token::Virtual : TokenLib::Token::Pfx);
    openCurrentToken();
}

QuiloxToken* ClientTokenManager::attachFile(const std::wstring& path)
{
    Lock lock(getMutex());
    // The directory test is reached only for other extensions. Poco throws there if the path does
    // not exist.
    const bool pfx = extensionOf(path) == "pfx" || Poco::File(Utilities::to_utf8(path)).isDirectory();
    return attach(path, pfx ? TokenLib::Token::Pfx : TokenLib::Token::Virtual);
}

void ClientTokenManager::openCurrentToken()
{
    Lock lock(getMutex());
    auto* token = getCurrentToken();
    token->open();
    // The version is checked after open(). Any value but 0 is refused, and the token stays
    // selected and open.
    if (token->getVersion() != 0)
        throw InvalidTokenVersionException();
}

void ClientTokenManager::verifyForceChangePin()
{
    Lock lock(getMutex());
    if (getCurrentToken()->getForceChangePIN())
        throw ForceChangePinException();
}

// True only if the token is set to auto-login and the configuration yields the key. A key that
// cannot be had is logged and answered with false, which sends loginToken to the PIN.
bool ClientTokenManager::canAutoLogin()
{
    Lock lock(getMutex());
    if (!getCurrentToken()->isAutoLogin())
        return false;
    try
    {
        // The key is fetched only to see whether that works; loginToken fetches it again for use.
        TokenKeySettings::autoLoginKey(mConfig);
        return true;
    }
    catch (const Poco::Exception& e)
    {
        Loggable::printLogInFile(spdlog::level::err,
                                 "Auto-login is refused, the PIN is needed: " + e.displayText());
        return false;
    }
}

void ClientTokenManager::loginToken(const std::wstring& pin)
{
    Lock lock(getMutex());
    auto* token = getCurrentToken();
    if (canAutoLogin())
        token->autoLogin(TokenKeySettings::autoLoginKey(mConfig));
    else
        token->login(TokenLib::Token::User, pin);
}

// Copies the first stored zone with this number into the caller's object. If there is none, the
// object is left untouched.
bool ClientTokenManager::findZone(std::uint8_t zoneNumber, Zone& zone)
{
    Lock lock(getMutex());
    const TokenZones stored(*getCurrentToken());
    for (const auto& candidate : stored.zones())
    {
        if (candidate.zoneNumber() == zoneNumber)
        {
            zone = candidate;
            return true;
        }
    }
    return false;
}

void ClientTokenManager::addVirtualToken(const std::wstring& path)
{
    Lock lock(getMutex());
    auto pieces = pathPieces();
    // Compares the registered text exactly, before anything is attached.
    for (const auto& piece : pieces)
        if (piece == path)
            throw DuplicateVirtualTokenException();
    // Attaching comes before saving, so a file that cannot be attached is not registered.
    attach(path, TokenLib::Token::Virtual);
    const auto old = mConfig.getWstringValue(kSection, kPath, L"");
    // Adds a semicolon only where one is missing: "a;" and "a" both become "a;b" when b is added.
    const bool separated = old.empty() || old.back() == L';';
    mConfig.setStringValue(kSection, kPath, separated ? old + path : old + L";" + path);
}

void ClientTokenManager::removeVirtualToken(long index)
{
    Lock lock(getMutex());
    const auto tokens = getAttachedTokens();
    if (index < 0 || static_cast<std::size_t>(index) >= tokens.size())
        throw TokenLib::TokenNotFoundException("There is no token number " + std::to_string(index + 1) + ".");
    auto* token = tokens[static_cast<std::size_t>(index)];
    if (token->type() != TokenLib::Token::Virtual)
        throw TokenLib::MismatchTokenException("Token number " + std::to_string(index + 1) + " is not a virtual token.");
    // The path is copied because the token must not be used after detach(). If it was the selected
    // one, the detachment callback clears the selection.
    const auto path = token->path();
    detach(path);
    std::vector<std::wstring> kept;
    for (const auto& piece : pathPieces())
        if (piece != path)
            kept.push_back(piece);
    writePaths(kept);
}

// Writes a copy beside the source, so "card.usf" gives "card_backup.usf" and an earlier backup is
// replaced. Whatever goes wrong is logged with its cause and reported as
// BackupVirtualTokenException.
void ClientTokenManager::createBackupFromVirtualToken(const std::wstring& path)
{
    try
    {
        const std::string source = Utilities::to_utf8(path);
        std::ifstream in(source, std::ios::binary);
        if (!in)
            throw Poco::OpenFileException(source);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading to the end stops on a read error as well; bad() tells the two apart, so a
        // partial copy is not saved.
        if (in.bad())
            throw Poco::ReadFileException(source);
        struct stat st{};
        if (::stat(source.c_str(), &st) != 0)
            throw Poco::OpenFileException(source);
        Poco::Path backup(source);
        backup.setBaseName(backup.getBaseName() + "_backup");
        Utilities::AtomicFileOptions options;
        // The backup gets the source's permission bits, so it is open to the same users and no
        // more.
        options.mode = st.st_mode & 07777;
        options.forceMode = true;
        Utilities::replaceFileAtomically(backup.toString(), content.data(), content.size(), options);
    }
    catch (const std::exception& e)
    {
        Loggable::printLogInFile(spdlog::level::err, std::string("Virtual token backup failed: ") + e.what());
        throw BackupVirtualTokenException();
    }
}

// First step of each change by index. The backup is made before the token is touched, so if it
// fails the exception leaves the token unchanged. The caller holds the mutex.
QuiloxToken* ClientTokenManager::tokenForWrite(long index)
{
    // Has to come before the cast below, which would turn -1 into a huge index.
    if (index < 0)
        throw Poco::InvalidArgumentException("There is no token number " + std::to_string(index + 1) + ".");
    auto* token = getToken(static_cast<std::size_t>(index));
    if (token->type() == TokenLib::Token::Virtual)
        createBackupFromVirtualToken(token->path());
    return token;
}

// Does for a given token what loginToken does for the selected one: the stored key if there is
// one, otherwise the PIN.
void ClientTokenManager::logInForWrite(QuiloxToken& token, const std::wstring& pin)
{
    if (token.isAutoLogin())
    {
        Utilities::Binary key;
        try
        {
            key = TokenKeySettings::autoLoginKey(mConfig);
        }
        catch (const Poco::Exception& e)
        {
            Loggable::printLogInFile(spdlog::level::err,
                                     "Auto-login is refused, the PIN is needed: " + e.displayText());
            token.login(TokenLib::Token::User, pin);
            return;
        }
        // Stands outside the try block, so that an error from the login itself is not taken for a
        // missing key and retried with the PIN.
        token.autoLogin(key);
        return;
    }
    token.login(TokenLib::Token::User, pin);
}

void ClientTokenManager::changeTokenName(long index, const std::wstring& pin, const std::wstring& name)
{
    Lock lock(getMutex());
    auto* token = tokenForWrite(index);
    token->open();
    // Only a Brix2 token is logged in for renaming; for other types the PIN is not used.
    const bool login = token->type() == TokenLib::Token::Brix2;
    if (login)
        token->login(TokenLib::Token::User, pin);
    token->setName(name);
    if (login)
        token->logout();
}

void ClientTokenManager::changeTokenPin(long index, const std::wstring& oldPin, const std::wstring& newPin)
{
    Lock lock(getMutex());
    auto* token = tokenForWrite(index);
    token->changePIN(TokenLib::Token::User, oldPin, newPin);
    // The login with the new PIN serves the two calls after it, which clear the demand for a PIN
    // change and store that on the token.
    token->login(TokenLib::Token::User, newPin);
    token->setForceChangePIN(false);
    token->writeBitwiseFields();
    token->logout();
}

void ClientTokenManager::changeTokenPuk(long index, const std::wstring& oldPuk, const std::wstring& newPuk)
{
    Lock lock(getMutex());
    tokenForWrite(index)->changePUK(TokenLib::Token::User, oldPuk, newPuk);
}

void ClientTokenManager::setTokenPin(long index, const std::wstring& puk, const std::wstring& newPin)
{
    Lock lock(getMutex());
    tokenForWrite(index)->setPIN(TokenLib::Token::User, puk, newPin);
}

void ClientTokenManager::changeTokenPraxPort(long index, const std::wstring& pin, std::uint16_t port)
{
    Lock lock(getMutex());
    auto* token = tokenForWrite(index);
    token->open();
    // Brix3 and Pkcs11 tokens are logged in before the settings are read and written; other types
    // are handled without the PIN.
    const bool login = token->type() == TokenLib::Token::Brix3 || token->type() == TokenLib::Token::Pkcs11;
    if (login)
        logInForWrite(*token, pin);
    PraxSettings settings;
    token->readPraxSettings(settings);
    // An unchanged port causes no write to the token, though a virtual token has been backed up by
    // then.
    if (settings.getPraxPort() != port)
    {
        settings.setPraxPort(port);
        token->writePraxSettings(settings);
    }
    if (login)
        token->logout();
}

// Replaces the zone and server lists as a whole, then stores the given keys and the default zone.
// Each key pairs a zone number with the key's text; a zone that is not in the list gets no key
// written here.
void ClientTokenManager::saveZoneInfo(long index, const std::wstring& pin, std::uint8_t defaultZone,
                                      const std::vector<Zone>& zones, const std::vector<Server>& servers,
                                      const std::vector<std::pair<std::uint8_t, std::string>>& keys)
{
    Lock lock(getMutex());
    auto* token = tokenForWrite(index);
    token->open();
    logInForWrite(*token, pin);
    token->writeZones(zones);
    token->writeServers(servers);
    for (const auto& key : keys)
        token->setAuthenticationKey(true, key.first, Utilities::Binary(key.second));
    token->setDefaultZone(defaultZone);
    // Must follow setDefaultZone and come before logout(), as it stores the new default on the
    // token.
    token->writeBitwiseFields();
    token->logout();
}
} // namespace quilox
