#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <libp11.h>
#include <openssl/cms.h>

#include "Cryptoki.h"
#include "QCertificate.h"

namespace TokenLib {

// The process-wide libp11 access to the PKCS#11 module of the certificate tokens. One slot
// array is kept; it is enumerated again only when the module's slots or tokens change, which
// is checked with plain Cryptoki calls, so polling costs no memory. No lock of its own: the
// token manager scans under its mutex and the client serialises certificate operations.
class Pkcs11Wrapper
{
public:
    static Pkcs11Wrapper& instance();

    // An empty path unloads the module and answers false.
    bool loadPkcs11Library(const std::wstring& path);
    void unloadPkcs11Library();
    bool isDllLoaded() const { return mLoaded; }

    // The slots holding an initialised token, refreshed from the module.
    std::vector<PKCS11_SLOT*> getSlots();
    unsigned getTokensCount();
    // Every usable certificate (label, id and X.509 object) of every slot, in slot order.
    std::vector<QCertificate> getAllCertificates();
    // The certificate in the slot of the entry now; null when it is gone.
    PKCS11_CERT* getCertificate(QCertificate& certificate);
    // Updates the entry's slot pointer from the current slot array; false when its token is gone.
    bool resolve(QCertificate& certificate) const;

    static bool openRWSession(PKCS11_SLOT* slot);
    static bool login(PKCS11_SLOT* slot, const std::string& pin);
    static bool logout(PKCS11_SLOT* slot);
    // The key of the certificate, owned by the caller; null when there is none.
    static EVP_PKEY* privateKey(PKCS11_CERT* certificate);
    static CMS_ContentInfo* sign(PKCS11_CERT* certificate, const char* data, const std::vector<X509*>& chain,
                                 unsigned flags);

    ~Pkcs11Wrapper();

private:
    // Slot id, token serial and whether the token is initialised, for every slot with a token.
    using Picture = std::vector<std::pair<CK_SLOT_ID, std::string>>;

    Pkcs11Wrapper() = default;
    void releaseSlots();
    bool currentPicture(Picture& picture) const;

    PKCS11_CTX* mContext = nullptr;
    void* mModule = nullptr;
    CK_FUNCTION_LIST* mFunctions = nullptr;
    Picture mPicture;
    PKCS11_SLOT* mSlots = nullptr;
    unsigned int mSlotCount = 0;
    std::atomic<bool> mLoaded{false};
};

} // namespace TokenLib
