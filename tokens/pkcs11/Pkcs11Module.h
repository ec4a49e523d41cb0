#pragma once

#include <string>
#include <vector>

#include "Cryptoki.h"

namespace TokenLib {

// The Cryptoki module of the data tokens: its function list and the slots that hold an
// initialised token. libp11 may hold the same module for the certificate tokens: the module
// is initialised once for the process and finalised only when neither user holds it.
class Pkcs11Module
{
public:
    static Pkcs11Module& instance();

    // Frees what is loaded, then loads the module, resolves its function list and initialises
    // it; the Cryptoki result of the first step that fails.
    CK_RV load(const std::string& path);
    void free();
    bool loaded() const { return mFunctions != nullptr; }
    // Throws TokenLib::TokenException when nothing is loaded.
    CK_FUNCTION_LIST& functions() const;

    // Rebuilds the slot list: slots holding an initialised token, at most 255.
    CK_RV refreshSlots(unsigned& count);
    const std::vector<CK_SLOT_ID>& slots() const { return mSlotIDs; }
    // The 16 serial characters of the token in a slot; throws TokenLib::TokenException.
    std::string tokenSerial(CK_SLOT_ID slot) const;

    // The certificate tokens' libp11 context loaded or unloaded a module.
    void certificateModuleLoaded(const std::string& path);
    void certificateModuleUnloaded();

private:
    Pkcs11Module() = default;

    void* mHandle = nullptr;
    CK_FUNCTION_LIST* mFunctions = nullptr;
    bool mInitialisedHere = false;
    void* mCertificateHandle = nullptr;
    std::vector<CK_SLOT_ID> mSlotIDs;
};

} // namespace TokenLib
