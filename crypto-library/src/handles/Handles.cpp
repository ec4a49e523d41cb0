// Opening and closing handles.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "plugins/PluginLoader.h"
#include "registry/LibraryState.h"
#include "registry/Registry.h"

namespace {

// Kind defaults and the kind's initialise entry; 1 when the handle is usable.
bool prepare(CryptoState* state) {
    CryptoAlgDescriptor* d = state->descriptor;
    CryptoContext& ctx = state->context;
    switch (d->kind) {
    case CRYPTO_KIND_BLOCK_CIPHER:
        ctx.key_length = static_cast<int32_t>(d->key_length);
        ctx.block_length = static_cast<int32_t>(d->block_length);
        ctx.mode = CRYPTO_MODE_ECB;
        ctx.function = CRYPTO_FUNCTION_ENCRYPT;
        // At least one byte is requested, because calloc may return null for a size of zero and
        // that would be taken for lack of memory below.
        ctx.iv = static_cast<unsigned char*>(std::calloc(d->block_length > 0 ? d->block_length : 1, 1));
        ctx.unused_keystream = 0;
        ctx.key_store = nullptr;
        ctx.key_store_size = CRYPTO_DEFAULT_KEY_STORE_SIZE;
        ctx.segment_length = 0;
        if (ctx.iv == nullptr) {
            return false;
        }
        // The IV buffer must be freed here: after a failed prepare, CryptoOpen frees only the
        // state and does not call release.
        if (d->slot4.init == nullptr || d->slot4.init(&ctx) != CRYPTO_SUCCESS) {
            std::free(ctx.iv);
            ctx.iv = nullptr;
            return false;
        }
        return true;
    case CRYPTO_KIND_STREAM_CIPHER:
        ctx.mode = 8;  // resolution
        return d->slot3.stream_init != nullptr && d->slot3.stream_init(&ctx) == CRYPTO_SUCCESS;
    case CRYPTO_KIND_COMPRESSION:
        // The operation goes into key_length, the field that the function command and
        // compressionTransform use for this kind.
        ctx.key_length = CRYPTO_FUNCTION_FIRST_OPERATION;
        ctx.mode = 0;
        ctx.function = 0;
        return d->slot4.init != nullptr && d->slot4.init(&ctx) == CRYPTO_SUCCESS;
    case CRYPTO_KIND_DIGEST:
        ctx.function = CRYPTO_FUNCTION_HASH;
        ctx.block_length = static_cast<int32_t>(d->block_length);
        ctx.mode = static_cast<int32_t>(d->output_length);
        ctx.key_length = static_cast<int32_t>(d->key_length);
        if (d->slot4.init == nullptr || d->slot4.init(&ctx) != CRYPTO_SUCCESS) {
            return false;
        }
        // begin runs only after init has succeeded. If it fails, the release entry undoes init,
        // since CryptoOpen will not call it for a handle that was never prepared.
        if (d->slot1.begin == nullptr || d->slot1.begin(&ctx) != CRYPTO_SUCCESS) {
            if (d->slot5.release != nullptr) {
                d->slot5.release(&ctx);
            }
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Release by kind; the entry's result.
int32_t release(CryptoState* state) {
    CryptoAlgDescriptor* d = state->descriptor;
    CryptoContext& ctx = state->context;
    CryptoContextFn entry = nullptr;
    switch (d->kind) {
    case CRYPTO_KIND_BLOCK_CIPHER:
        // The pointer is cleared before the algorithm's release entry receives the context, so the
        // entry cannot see freed memory through it.
        std::free(ctx.iv);
        ctx.iv = nullptr;
        entry = d->slot5.release;
        break;
    case CRYPTO_KIND_COMPRESSION:
        entry = d->slot5.release;
        break;
    case CRYPTO_KIND_STREAM_CIPHER:
        entry = d->slot4.stream_release;
        break;
    case CRYPTO_KIND_DIGEST:
        if (ctx.mac_key != nullptr) {
            // The key is wiped before the memory goes back to the heap, where free alone would
            // leave its bytes readable.
            OPENSSL_cleanse(ctx.mac_key, d->block_length);
            std::free(ctx.mac_key);
            ctx.mac_key = nullptr;
        }
        entry = d->slot5.release;
        break;
    default:
        return CRYPTO_SUCCESS;
    }
    // A missing entry counts as an error, which CryptoClose turns into CRYPTO_CANNOT_REMOVE_HANDLE
    // after it has freed the handle all the same.
    return entry != nullptr ? entry(&ctx) : CRYPTO_ALG_FUNCTION_ERROR;
}

// The handles on pheader_state_list, kept beside it under the same lock so that a handle is
// found without walking the list. Every handle enters and leaves both here; the library's
// finish closes every listed handle, so the set is empty whenever the list is. Never
// destroyed: handles may be closed from other objects' destructors at exit.
std::unordered_set<const CryptoState*>& openStates() {
    static auto* const states = new std::unordered_set<const CryptoState*>();
    return *states;
}

// The caller must hold ListLock. The pointer is only compared and never followed, so a handle that
// is already freed can be asked about.
bool listed(const CryptoState* state) {
    return openStates().count(state) != 0;
}

// False when out of memory.
bool addOpenState(const CryptoState* state) noexcept {
    try {
        openStates().insert(state);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

extern "C" {

// Builds the handle in steps: allocate, find and count the descriptor, prepare, then list. Each
// failure undoes the steps before it, and *handle stays null until all of them have succeeded.
int32_t CryptoOpen(CryptoState** handle, const char* name) {
    if (!crlib::libraryInitialized()) {
        return CRYPTO_NOT_INITIALIZED;
    }
    if (name == nullptr || handle == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    *handle = nullptr;
    // Zeroed memory matters: prepare does not set every field for every kind, and release tests
    // mac_key against null.
    auto* state = static_cast<CryptoState*>(std::calloc(1, sizeof(CryptoState)));
    if (state == nullptr) {
        return CRYPTO_CANNOT_CREATE_HANDLE;
    }
    CryptoAlgDescriptor* descriptor = nullptr;
    {
        // Found and counted at once: a plug-in's last close cannot unload it in between.
        crlib::ListLock lock;
        descriptor = crlib::findByName(name);
        if (descriptor != nullptr) {
            ++descriptor->use_count;
        }
    }
    if (descriptor == nullptr) {
        std::free(state);
        return CRYPTO_CANNOT_CREATE_HANDLE;
    }
    state->descriptor = descriptor;
    if (!prepare(state)) {
        crlib::ListLock lock;
        --descriptor->use_count;
        std::free(state);
        return CRYPTO_CANNOT_CREATE_HANDLE;
    }
    bool listedNow = false;
    {
        crlib::ListLock lock;
        // The set insertion comes first because it can fail for lack of memory, while linking into
        // the list cannot. On failure the list has not been touched.
        listedNow = addOpenState(state);
        if (listedNow) {
            state->prev = nullptr;
            state->next = pheader_state_list;
            if (pheader_state_list != nullptr) {
                pheader_state_list->prev = state;
            }
            pheader_state_list = state;
        } else {
            --descriptor->use_count;
        }
    }
    if (!listedNow) {
        // The handle was prepared but never listed, so its resources are released here directly,
        // after the lock has been dropped.
        release(state);
        std::free(state);
        return CRYPTO_CANNOT_CREATE_HANDLE;
    }
    *handle = state;
    return CRYPTO_SUCCESS;
}

// Takes the handle off the set and the list under the lock before releasing anything, so of two
// closes of the same handle only one gets past the lookup. The memory is freed even when the
// release entry fails.
int32_t CryptoClose(CryptoState* handle) {
    if (handle == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    if (!crlib::libraryInitialized()) {
        return CRYPTO_INVALID_HANDLE;
    }
    {
        crlib::ListLock lock;
        if (!listed(handle)) {
            return CRYPTO_INVALID_HANDLE;  // never opened, or already closed
        }
        openStates().erase(handle);
        if (handle->prev != nullptr) {
            handle->prev->next = handle->next;
        } else {
            pheader_state_list = handle->next;
        }
        if (handle->next != nullptr) {
            handle->next->prev = handle->prev;
        }
    }
    // This has to precede releasePluginUse: the release entry may be code inside the plug-in,
    // which the last use unloads.
    const int32_t status = release(handle);
    CryptoAlgDescriptor* descriptor = handle->descriptor;
    if (descriptor->library_handle != nullptr) {
        crlib::releasePluginUse(descriptor);  // the last handle unloads the plug-in
    }
    // The context can hold key-dependent data; OPENSSL_cleanse is used because a plain memset just
    // before free may be optimised away.
    OPENSSL_cleanse(handle, sizeof(*handle));
    std::free(handle);
    return status == CRYPTO_SUCCESS ? CRYPTO_SUCCESS : CRYPTO_CANNOT_REMOVE_HANDLE;
}

// The answer holds only for the moment of the call; another thread may close the handle as soon as
// the lock is released.
int32_t CryptoStateAvailable(CryptoState* handle) {
    if (handle == nullptr || !crlib::libraryInitialized()) {
        return 0;
    }
    crlib::ListLock lock;
    return listed(handle) ? 1 : 0;
}

}  // extern "C"
