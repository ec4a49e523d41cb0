#include "QuiloxTokenManager.h"

#include <algorithm>

#include "ProductDataLayout.h"
#include "TokenManager.h"
#include "VirtualToken.h"

namespace quilox {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::mutex& instanceMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<QuiloxTokenManager>& instanceSlot()
{
    static std::unique_ptr<QuiloxTokenManager> slot;
    return slot;
}

} // namespace

QuiloxTokenManager& QuiloxTokenManager::instance()
{
    return instance([] { return new QuiloxTokenManager(); });
}

QuiloxTokenManager& QuiloxTokenManager::instance(const std::function<QuiloxTokenManager*()>& make)
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instanceSlot())
        instanceSlot().reset(make());
    return *instanceSlot();
}

void QuiloxTokenManager::release()
{
    std::unique_ptr<QuiloxTokenManager> gone;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        gone = std::move(instanceSlot());
    }
}

QuiloxTokenManager::QuiloxTokenManager() : mManager(TokenLib::TokenManager::instance())
{
    auto& manager = mManager;
    mAttachCallback = manager.registerAttachmentNotification([this](TokenLib::Token* t) { onTokenAttached(t); });
    mDetachCallback = manager.registerDetachmentNotification([this](TokenLib::Token* t) { onTokenDetached(t); });
}

QuiloxTokenManager::~QuiloxTokenManager()
{
    auto& manager = mManager;
    {
        Lock lock(manager.mutex());
        manager.unregisterAttachmentNotification(mAttachCallback);
        manager.unregisterDetachmentNotification(mDetachCallback);
        mTokens.clear();
    }
    TokenLib::TokenManager::release();
}

std::recursive_mutex& QuiloxTokenManager::getMutex() const { return mManager.mutex(); }

bool QuiloxTokenManager::loadPkcs11Library(const std::wstring& path)
{
    Lock lock(getMutex());
    mListBuilt = false;
    return mManager.loadPkcs11Library(path);
}

QuiloxToken* QuiloxTokenManager::find(TokenLib::Token* token) const
{
    for (const auto& wrapper : mTokens)
        if (wrapper->getRawToken() == token)
            return wrapper.get();
    return nullptr;
}

std::vector<QuiloxToken*> QuiloxTokenManager::getAttachedTokens()
{
    Lock lock(getMutex());
    if (!mListBuilt) {
        const std::vector<TokenLib::Token*> tokens = mManager.attachedTokens();
        std::vector<std::unique_ptr<QuiloxToken>> rebuilt;
        for (TokenLib::Token* token : tokens) {
            auto kept = std::find_if(mTokens.begin(), mTokens.end(),
                                     [token](const auto& wrapper) { return wrapper && wrapper->getRawToken() == token; });
            if (kept != mTokens.end())
                rebuilt.push_back(std::move(*kept));
            else
                rebuilt.push_back(std::make_unique<QuiloxToken>(token));
        }
        // Wrappers whose tokens are gone: their holders hear of it before they are deleted.
        std::vector<std::unique_ptr<QuiloxToken>> gone;
        for (auto& wrapper : mTokens)
            if (wrapper)
                gone.push_back(std::move(wrapper));
        mTokens = std::move(rebuilt);
        for (auto& wrapper : gone)
            notify(mDetachListeners, wrapper.get());
        mListBuilt = true;
    }
    std::vector<QuiloxToken*> list;
    for (const auto& wrapper : mTokens)
        list.push_back(wrapper.get());
    return list;
}

QuiloxToken* QuiloxTokenManager::attach(const std::wstring& path, TokenLib::Token::Type type)
{
    Lock lock(getMutex());
    TokenLib::Token* token = mManager.attach(path, type);
    QuiloxToken* wrapper = find(token);
    if (wrapper == nullptr) {
        // Registered before the list was built: wrap it now.
        mTokens.push_back(std::make_unique<QuiloxToken>(token));
        wrapper = mTokens.back().get();
    }
    return wrapper;
}

void QuiloxTokenManager::detach(const std::wstring& path)
{
    Lock lock(getMutex());
    mManager.detach(path);
}

void QuiloxTokenManager::createVirtualToken(const std::wstring& path, const Utilities::Binary& serial,
                                            const std::wstring& pin)
{
    TokenLib::TokenManager::createVirtualToken(path.c_str(), serial, pin);
    // Creation fills free memory with random bytes, where the product data stands.
    const auto layout = ProductDataLayout::of(TokenLib::Token::Virtual);
    std::vector<unsigned char> zeros(layout->end(), 0);
    TokenLib::VirtualToken token(path);
    token.open(TokenLib::Token::Plain, TokenLib::Token::User, Utilities::Binary(), Crypto::CipherEngine::Null);
    token.writeMemory(layout->memory, 0, zeros.data(), layout->end(), Utilities::Binary());
    token.close();
}

void QuiloxTokenManager::onTokenAttached(TokenLib::Token* token)
{
    Lock lock(getMutex());
    if (find(token) != nullptr)
        return;
    mTokens.push_back(std::make_unique<QuiloxToken>(token));
    notify(mAttachListeners, mTokens.back().get());
}

void QuiloxTokenManager::onTokenDetached(TokenLib::Token* token)
{
    Lock lock(getMutex());
    auto found = std::find_if(mTokens.begin(), mTokens.end(),
                              [token](const auto& wrapper) { return wrapper->getRawToken() == token; });
    if (found == mTokens.end())
        return;
    std::unique_ptr<QuiloxToken> wrapper = std::move(*found);
    mTokens.erase(found);
    notify(mDetachListeners, wrapper.get());
}

void QuiloxTokenManager::notify(const std::map<unsigned, Listener>& listeners, QuiloxToken* wrapper)
{
    const auto copy = listeners;
    for (const auto& entry : copy)
        entry.second(wrapper);
}

unsigned QuiloxTokenManager::registerAttachmentNotification(Listener listener)
{
    Lock lock(getMutex());
    mAttachListeners.emplace(mNextId, std::move(listener));
    return mNextId++;
}

unsigned QuiloxTokenManager::registerDetachmentNotification(Listener listener)
{
    Lock lock(getMutex());
    mDetachListeners.emplace(mNextId, std::move(listener));
    return mNextId++;
}

void QuiloxTokenManager::unregisterAttachmentNotification(unsigned id)
{
    Lock lock(getMutex());
    mAttachListeners.erase(id);
}

void QuiloxTokenManager::unregisterDetachmentNotification(unsigned id)
{
    Lock lock(getMutex());
    mDetachListeners.erase(id);
}

} // namespace quilox
