// Registry helpers shared by the library's units.
#ifndef CRYPTO_REGISTRY_H
#define CRYPTO_REGISTRY_H

#include "CryptoLibrary.h"

namespace crlib {

// Exact, case-sensitive match of a caller's name against a descriptor's 32-byte name field.
bool nameMatches(const CryptoAlgDescriptor* descriptor, const char* name);

// Registry walk without the lock; nullptr when not found.
CryptoAlgDescriptor* findByName(const char* name);

}  // namespace crlib

#endif
