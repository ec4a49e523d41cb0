// Opening files whose owner and mode decide whether their contents may be trusted.
#ifndef CRYPTO_TRUSTED_FILE_H
#define CRYPTO_TRUSTED_FILE_H

#include <sys/types.h>

namespace crlib {

// Opens path read-only and close-on-exec without following a link at its last component.
// The file must be regular, owned by root and carry none of the forbidden mode bits.
// Returns the descriptor, or -1 with errno ENOENT for a missing file and EPERM (or the
// open's own error) for any other refusal.
int openTrustedFile(const char* path, mode_t forbidden);

}  // namespace crlib

#endif
