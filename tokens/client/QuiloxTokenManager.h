#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QuiloxToken.h"
#include "Token.h"
#include "TokenManager.h"
#include "Utilities/NonCopyable.h"

namespace quilox {

// The client's singleton over the token manager: one QuiloxToken per token, in list order,
// and attach and detach listeners of its own. Detach listeners run before the wrapper they
// are given is deleted, so a holder of a wrapper can let go of it there.
class QuiloxTokenManager : public Utilities::NonCopyable
{
public:
    using Listener = std::function<void(QuiloxToken*)>;

    static QuiloxTokenManager& instance();
    static void release();

    ~QuiloxTokenManager() override;
    virtual void onTokenAttached(TokenLib::Token* token);
    virtual void onTokenDetached(TokenLib::Token* token);

    std::recursive_mutex& getMutex() const;
    bool loadPkcs11Library(const std::wstring& path);
    // Not owned by the caller. Wrappers of tokens still attached survive a rebuild.
    std::vector<QuiloxToken*> getAttachedTokens();
    // The wrapper of the token at that path.
    QuiloxToken* attach(const std::wstring& path, TokenLib::Token::Type type);
    void detach(const std::wstring& path);
    // A new virtual token file that reads as holding no zones, servers or settings.
    void createVirtualToken(const std::wstring& path, const Utilities::Binary& serial, const std::wstring& pin);

    unsigned registerAttachmentNotification(Listener listener);
    unsigned registerDetachmentNotification(Listener listener);
    void unregisterAttachmentNotification(unsigned id);
    void unregisterDetachmentNotification(unsigned id);

protected:
    QuiloxTokenManager();
    // A derived manager's instance(): the instance, made by make() on first use.
    static QuiloxTokenManager& instance(const std::function<QuiloxTokenManager*()>& make);

private:
    QuiloxToken* find(TokenLib::Token* token) const;
    void notify(const std::map<unsigned, Listener>& listeners, QuiloxToken* wrapper);

    TokenLib::TokenManager& mManager;
    std::vector<std::unique_ptr<QuiloxToken>> mTokens;
    std::map<unsigned, Listener> mAttachListeners;
    std::map<unsigned, Listener> mDetachListeners;
    unsigned mNextId = 0;
    bool mListBuilt = false;
    unsigned mAttachCallback;
    unsigned mDetachCallback;
};

} // namespace quilox
