/*
 * Keeps algorithm descriptors in an intrusive doubly linked list headed by pCryptoPluginInfo->head
 * and answers lookups by name, id and kind. The crlib helpers do the bare list work, and the
 * exported functions add argument checks around them. Adding and removing test membership and edit
 * the links under one hold of ListLock, so the answer cannot go stale in between. Descriptors are
 * linked in place, not copied, so they must outlive their time in the list.
 */
#include "registry/Registry.h"

#include <cstring>

#include "registry/LibraryState.h"

namespace crlib {

bool nameMatches(const CryptoAlgDescriptor* descriptor, const char* name) {
    // The name field may fill all 32 bytes without a terminator, so its length is bounded by the
    // field size.
    const size_t length = strnlen(descriptor->name, sizeof(descriptor->name));
    return std::strlen(name) == length && std::memcmp(descriptor->name, name, length) == 0;
}

// New entries go in at the head, so among descriptors with equal names the one added last is
// found.
CryptoAlgDescriptor* findByName(const char* name) {
    if (pCryptoPluginInfo == nullptr || name == nullptr) {
        return nullptr;
    }
    for (CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (nameMatches(d, name)) {
            return d;
        }
    }
    return nullptr;
}

// Compares addresses, not names: two descriptors with the same name can both be listed.
bool isListed(const CryptoAlgDescriptor* descriptor) {
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d == descriptor) {
            return true;
        }
    }
    return false;
}

void linkAtHead(CryptoAlgDescriptor* descriptor) {
    descriptor->prev = nullptr;
    descriptor->next = pCryptoPluginInfo->head;
    if (pCryptoPluginInfo->head != nullptr) {
        pCryptoPluginInfo->head->prev = descriptor;
    }
    pCryptoPluginInfo->head = descriptor;
}

// A null prev is taken to mean the head. On an unlisted descriptor with null links this would set
// the head to null and drop the whole list, hence the isListed check in the caller.
void unlink(CryptoAlgDescriptor* descriptor) {
    if (descriptor->prev != nullptr) {
        descriptor->prev->next = descriptor->next;
    } else {
        pCryptoPluginInfo->head = descriptor->next;
    }
    if (descriptor->next != nullptr) {
        descriptor->next->prev = descriptor->prev;
    }
    // Cleared links leave the descriptor ready to be added again.
    descriptor->next = nullptr;
    descriptor->prev = nullptr;
}

}  // namespace crlib

using crlib::ListLock;

extern "C" {

int32_t CryptoAddToAlgList(CryptoAlgDescriptor* descriptor) {
    if (descriptor == nullptr || pCryptoPluginInfo == nullptr) {
        return 0;
    }
    ListLock lock;
    if (crlib::isListed(descriptor)) {
        return 0;  // relinking would break the list
    }
    crlib::linkAtHead(descriptor);
    return 1;
}

int32_t CryptoAlgRegister(CryptoAlgDescriptor* descriptor) {
    return CryptoAddToAlgList(descriptor) == 1 ? 1 : 0;
}

// Clears the output before the lookup, so a failed call with a valid output pointer leaves nullptr
// there.
int32_t CryptoAlgGet(CryptoAlgDescriptor** descriptor, const char* name) {
    if (descriptor == nullptr) {
        return 0;
    }
    *descriptor = nullptr;
    if (name == nullptr || !crlib::libraryInitialized()) {
        return 0;
    }
    ListLock lock;
    *descriptor = crlib::findByName(name);
    return *descriptor != nullptr ? 1 : 0;
}

int32_t CryptoRemoveFromAlgList(CryptoAlgDescriptor* descriptor) {
    if (descriptor == nullptr || !crlib::libraryInitialized()) {
        return 0;
    }
    ListLock lock;
    if (!crlib::isListed(descriptor)) {
        return 0;
    }
    crlib::unlink(descriptor);
    return 1;
}

// Considers only entries without a library handle. The caller's buffer needs CRYPTO_ALG_NAME_SIZE
// bytes, since a longer name is cut to leave room for the terminator.
int32_t CryptoGetAlgName(unsigned int id, char* name) {
    if (name == nullptr || pCryptoPluginInfo == nullptr) {
        return 0;
    }
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d->library_handle == nullptr && d->id == id) {
            const size_t length = strnlen(d->name, CRYPTO_ALG_NAME_SIZE - 1);
            std::memcpy(name, d->name, length);
            name[length] = '\0';
            return 1;
        }
    }
    return 0;
}

int32_t CryptoGetAlgID(const char* name, unsigned int* id) {
    if (name == nullptr || id == nullptr) {
        return 0;
    }
    const CryptoAlgDescriptor* d = crlib::findByName(name);
    if (d == nullptr) {
        return 0;
    }
    *id = d->id;
    return 1;
}

// Writes a comma-separated list, newest first: adding aes and then des gives "des,aes". The buffer
// must hold CRYPTO_ALG_LIST_SIZE bytes.
int32_t CryptoGetStaticAlgs(unsigned int kind, char* list) {
    if (list == nullptr || pCryptoPluginInfo == nullptr) {
        return 0;
    }
    size_t used = 0;
    list[0] = '\0';
    for (const CryptoAlgDescriptor* d = pCryptoPluginInfo->head; d != nullptr; d = d->next) {
        if (d->library_handle != nullptr || d->kind != kind) {
            continue;
        }
        const size_t length = strnlen(d->name, sizeof(d->name));
        const size_t needed = length + (used > 0 ? 1 : 0);
        // Counts the separator and the terminator too, so the list ends at the last whole name
        // that fits. For "des,aes" the second name needs 4 bytes after the 3 used, plus 1 for the
        // terminator.
        if (used + needed + 1 > CRYPTO_ALG_LIST_SIZE) {
            break;
        }
        if (used > 0) {
            list[used++] = ',';
        }
        std::memcpy(list + used, d->name, length);
        used += length;
        list[used] = '\0';
    }
    return 1;
}

int32_t CryptoGetDynamicAlgs(unsigned int /*kind*/, char* list) {
    if (list == nullptr) {
        return 0;
    }
    list[0] = '\0';
    return 1;
}

int32_t CryptoAlgorithms(int32_t source, unsigned int kind, char* list) {
    if (!crlib::libraryInitialized()) {
        return CRYPTO_NOT_INITIALIZED;
    }
    if (list == nullptr) {
        return CRYPTO_INVALID_PARAMETER;
    }
    // A source that is neither static nor dynamic still succeeds, with this empty list.
    list[0] = '\0';
    if (source == CRYPTO_SOURCE_STATIC) {
        CryptoGetStaticAlgs(kind, list);
    } else if (source == CRYPTO_SOURCE_DYNAMIC) {
        CryptoGetDynamicAlgs(kind, list);
    }
    return CRYPTO_SUCCESS;
}

}  // extern "C"
