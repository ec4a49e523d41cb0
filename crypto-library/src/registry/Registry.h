// Registry helpers shared by the library's units.
#ifndef CRYPTO_REGISTRY_H
#define CRYPTO_REGISTRY_H

#include "CryptoLibrary.h"

namespace crlib {

// Exact, case-sensitive match of a caller's name against a descriptor's 32-byte name field.
bool nameMatches(const CryptoAlgDescriptor* descriptor, const char* name);

// Registry walk without the lock; nullptr when not found.
CryptoAlgDescriptor* findByName(const char* name);

// List edits and membership; the caller holds the lock and has checked initialisation.
bool isListed(const CryptoAlgDescriptor* descriptor);
void linkAtHead(CryptoAlgDescriptor* descriptor);
void unlink(CryptoAlgDescriptor* descriptor);

}  // namespace crlib

#endif
