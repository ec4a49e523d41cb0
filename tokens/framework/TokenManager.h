#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceScanner.h"
#include "Token.h"
#include "Utilities/NonCopyable.h"

namespace TokenLib {

// The process-wide registry of tokens: scanned device kinds and file kinds registered by path.
// Once a callback is registered, a thread polls the device counts and reports tokens that
// appear and disappear.
class TokenManager : public Utilities::NonCopyable
{
public:
    using Callback = std::function<void(Token*)>;
    using ScannerFactory = std::function<std::unique_ptr<DeviceScanner>()>;

    static TokenManager& instance();
    static void release();

    // Set before the instance is made: the scanner of a device kind (Brix2, Brix3, PKCS#11 data,
    // certificates; kinds without one find nothing) and the polling period (500 ms).
    static void setScannerFactory(Token::Type kind, ScannerFactory factory);
    static void setPollingPeriod(std::chrono::milliseconds period);

    std::recursive_mutex& mutex() const { return mMutex; }

    bool loadPkcs11Library(const std::wstring& path) const;

    // Callers hold mutex() around these three.
    Token* attach(const std::wstring& path, Token::Type type);
    Token* attachToken(const std::wstring& path, std::unique_ptr<Token> token, Token::Type registry);
    void detach(const std::wstring& path);

    static void createVirtualToken(const wchar_t* path, const Utilities::Binary& serial, const std::wstring& pin);

    unsigned registerAttachmentNotification(Callback callback);
    unsigned registerDetachmentNotification(Callback callback);
    void unregisterAttachmentNotification(unsigned id);
    void unregisterDetachmentNotification(unsigned id);

    // Every token, scanning the device kinds first; the exception of a scan that fails (a
    // count, a listing or the probe of a new token) reaches the caller.
    std::vector<Token*> attachedTokens();

    ~TokenManager() override;

private:
    using Registry = std::map<std::wstring, std::unique_ptr<Token>>;
    static constexpr std::size_t scannedKinds = 4;

    TokenManager();

    static std::size_t scannedIndex(Token::Type kind);
    Registry& registryOf(Token::Type kind);
    // True when a token came or went.
    bool scan(std::size_t kind, bool notify, std::optional<unsigned> count);
    void notify(const std::map<unsigned, Callback>& callbacks, Token* token);
    void poll();
    void pollLoop();
    void startPolling();

    mutable std::recursive_mutex mMutex;
    std::array<std::unique_ptr<DeviceScanner>, scannedKinds> mScanners;
    std::array<Registry, 6> mRegistries;
    std::array<unsigned, scannedKinds> mLastCounts{};
    std::map<unsigned, Callback> mAttachCallbacks;
    std::map<unsigned, Callback> mDetachCallbacks;
    unsigned mNextId = 0;
    bool mFirstCertificateScan = true;

    std::chrono::milliseconds mPeriod;
    std::thread mThread;
    std::mutex mStopMutex;
    std::condition_variable mStopSignal;
    std::atomic<bool> mStop{false};
};

} // namespace TokenLib
