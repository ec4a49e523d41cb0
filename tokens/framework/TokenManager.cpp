#include "TokenManager.h"

#include <limits>
#include <set>

#include <Poco/Exception.h>

#include "Config/Loggable.h"
#include "PfxToken.h"
#include "TokenIdentity.h"
#include "Utilities/TextConversions.h"
#include "VirtualToken.h"

namespace TokenLib {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

struct Setup
{
    std::mutex mutex;
    std::unique_ptr<TokenManager> instance;
    std::map<int, TokenManager::ScannerFactory> factories;
    std::chrono::milliseconds period{500};
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Scanned kinds in scan and listing order.
constexpr std::array<Token::Type, 4> scannedOrder = {Token::Brix2, Token::Brix3, Token::Pkcs11, Token::Certificate};
constexpr std::size_t certificateKind = 3;

// Opens a new token once to read its serial and name; closes it again, also on failure.
void probe(Token& token, const Utilities::Binary& serial)
{
    try {
        token.open(Token::Plain, Token::User, Utilities::Binary(), Crypto::CipherEngine::Zelk128Cbc);
        token.init(serial);
        token.close();
    } catch (...) {
        try {
            token.close();
        } catch (...) {
        }
        throw;
    }
}

void logFailure(const std::string& what, const std::exception& error)
{
    const auto* poco = dynamic_cast<const Poco::Exception*>(&error);
    quilox::Loggable::printLogInFile(spdlog::level::warn,
                                     what + ": " + (poco != nullptr ? poco->displayText() : error.what()));
}

} // namespace

TokenManager& TokenManager::instance()
{
    Setup& s = setup();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.instance)
        s.instance.reset(new TokenManager());
    return *s.instance;
}

void TokenManager::release()
{
    std::unique_ptr<TokenManager> gone;
    {
        std::lock_guard<std::mutex> lock(setup().mutex);
        gone = std::move(setup().instance);
    }
}

void TokenManager::setScannerFactory(Token::Type kind, ScannerFactory factory)
{
    std::lock_guard<std::mutex> lock(setup().mutex);
    setup().factories[kind] = std::move(factory);
}

void TokenManager::setPollingPeriod(std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(setup().mutex);
    setup().period = period;
}

TokenManager::TokenManager() : mPeriod(setup().period)
{
    for (std::size_t i = 0; i < scannedKinds; ++i) {
        const auto found = setup().factories.find(scannedOrder[i]);
        if (found != setup().factories.end() && found->second)
            mScanners[i] = found->second();
        if (!mScanners[i])
            mScanners[i] = std::make_unique<NoDeviceScanner>(scannedOrder[i]);
    }
}

TokenManager::~TokenManager()
{
    {
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStop = true;
    }
    mStopSignal.notify_all();
    if (mThread.joinable())
        mThread.join();
    Lock lock(mMutex);
    for (auto& registry : mRegistries)
        registry.clear();
    // The scanners go last: they hold the enumeration handles and the PKCS#11 module.
    for (auto& scanner : mScanners)
        scanner.reset();
}

std::size_t TokenManager::scannedIndex(Token::Type kind)
{
    for (std::size_t i = 0; i < scannedKinds; ++i)
        if (scannedOrder[i] == kind)
            return i;
    return scannedKinds;
}

TokenManager::Registry& TokenManager::registryOf(Token::Type kind)
{
    if (kind < Token::Brix2 || kind > Token::Pfx)
        throw Poco::InvalidArgumentException("unknown token type");
    return mRegistries[static_cast<std::size_t>(kind)];
}

bool TokenManager::loadPkcs11Library(const std::wstring& path) const
{
    Lock lock(mMutex);
    if (!mScanners[certificateKind]->loadModule(path))
        return false;
    mScanners[scannedIndex(Token::Pkcs11)]->loadModule(path);
    return true;
}

Token* TokenManager::attach(const std::wstring& path, Token::Type type)
{
    if (type == Token::Virtual)
        return attachToken(path, std::make_unique<VirtualToken>(path), Token::Virtual);
    return attachToken(path, std::make_unique<PfxToken>(path), Token::Pfx);
}

Token* TokenManager::attachToken(const std::wstring& path, std::unique_ptr<Token> token, Token::Type registry)
{
    Registry& map = registryOf(registry);
    const auto known = map.find(path);
    if (known != map.end())
        return known->second.get();
    probe(*token, Utilities::Binary());
    Token* raw = token.get();
    map.emplace(path, std::move(token));
    notify(mAttachCallbacks, raw);
    return raw;
}

void TokenManager::detach(const std::wstring& path)
{
    for (Token::Type kind : {Token::Virtual, Token::Pfx}) {
        Registry& map = registryOf(kind);
        auto found = map.find(path);
        if (found == map.end())
            continue;
        std::unique_ptr<Token> token = std::move(found->second);
        map.erase(found);
        notify(mDetachCallbacks, token.get());
        return;
    }
}

void TokenManager::createVirtualToken(const wchar_t* path, const Utilities::Binary& serial, const std::wstring& pin)
{
    if (path == nullptr)
        throw Poco::InvalidArgumentException("no path for the virtual token");
    VirtualToken::create(path, serial, pin);
}

unsigned TokenManager::registerAttachmentNotification(Callback callback)
{
    Lock lock(mMutex);
    mAttachCallbacks.emplace(mNextId, std::move(callback));
    return mNextId++;
}

unsigned TokenManager::registerDetachmentNotification(Callback callback)
{
    Lock lock(mMutex);
    mDetachCallbacks.emplace(mNextId, std::move(callback));
    return mNextId++;
}

void TokenManager::unregisterAttachmentNotification(unsigned id)
{
    Lock lock(mMutex);
    mAttachCallbacks.erase(id);
}

void TokenManager::unregisterDetachmentNotification(unsigned id)
{
    Lock lock(mMutex);
    mDetachCallbacks.erase(id);
}

void TokenManager::notify(const std::map<unsigned, Callback>& callbacks, Token* token)
{
    // A copy, so a callback may register or unregister others.
    const auto copy = callbacks;
    for (const auto& entry : copy)
        entry.second(token);
}

bool TokenManager::scan(std::size_t kind, bool notifyCallbacks, std::optional<unsigned> count)
{
    bool changed = false;
    DeviceScanner& scanner = *mScanners[kind];
    Registry& map = mRegistries[static_cast<std::size_t>(scannedOrder[kind])];
    std::set<std::wstring> missing;
    for (const auto& entry : map)
        missing.insert(entry.first);
    for (const DeviceScanner::Found& found : scanner.list(count)) {
        const auto known = map.find(found.identity);
        if (known != map.end()) {
            missing.erase(found.identity);
            scanner.reposition(*known->second, found);
            continue;
        }
        std::unique_ptr<Token> token = scanner.make(found);
        if (!token)
            continue;
        probe(*token, identityToSerial(found.identity));
        Token* raw = token.get();
        map.emplace(found.identity, std::move(token));
        changed = true;
        if (notifyCallbacks)
            notify(mAttachCallbacks, raw);
    }
    for (const std::wstring& identity : missing) {
        auto gone = map.find(identity);
        std::unique_ptr<Token> token = std::move(gone->second);
        map.erase(gone);
        changed = true;
        if (notifyCallbacks)
            notify(mDetachCallbacks, token.get());
    }
    if (kind == certificateKind)
        mFirstCertificateScan = false;
    return changed;
}

std::vector<Token*> TokenManager::attachedTokens()
{
    Lock lock(mMutex);
    for (std::size_t kind = 0; kind < scannedKinds; ++kind)
        scan(kind, kind == certificateKind && !mFirstCertificateScan, std::nullopt);
    std::vector<Token*> tokens;
    for (Token::Type kind : {Token::Brix2, Token::Brix3, Token::Pkcs11, Token::Certificate, Token::Virtual, Token::Pfx})
        for (const auto& entry : registryOf(kind))
            tokens.push_back(entry.second.get());
    startPolling();
    return tokens;
}

void TokenManager::startPolling()
{
    if (!mThread.joinable())
        mThread = std::thread([this] { pollLoop(); });
}

void TokenManager::pollLoop()
{
    std::unique_lock<std::mutex> lock(mStopMutex);
    while (!mStop) {
        lock.unlock();
        poll();
        lock.lock();
        mStopSignal.wait_for(lock, mPeriod, [this] { return mStop.load(); });
    }
}

void TokenManager::poll()
{
    Lock lock(mMutex);
    if (mAttachCallbacks.empty() && mDetachCallbacks.empty())
        return;
    for (std::size_t kind = 0; kind < scannedKinds && !mStop; ++kind) {
        try {
            const unsigned count = mScanners[kind]->count();
            if (count == mLastCounts[kind])
                continue;
            const bool changed = scan(kind, true, count);
            // Kept only after a scan that worked, so a failed one runs again at the next poll. A device
            // can come or go between the count and the listing, so after a change the next poll looks
            // again whatever the count says.
            mLastCounts[kind] = changed ? std::numeric_limits<unsigned>::max() : count;
        } catch (const std::exception& error) {
            logFailure("Token poll of kind " + std::to_string(static_cast<int>(scannedOrder[kind])) + " failed",
                       error);
        } catch (...) {
        }
    }
}

} // namespace TokenLib
