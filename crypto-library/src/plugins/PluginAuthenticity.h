// Finding a listed plug-in's file and testing that it is authentic.
#ifndef CRYPTO_PLUGIN_AUTHENTICITY_H
#define CRYPTO_PLUGIN_AUTHENTICITY_H

#include "CryptoLibrary.h"

namespace crlib {

// Opens the plug-in file of a listed algorithm: CRYPTO_PLUGIN_DIRECTORY followed by its
// list-file value, which must not contain "/" nor start with "."; the file must be a regular
// file owned by root and not writable by group or others. -1 when any of this fails.
int openPluginFile(const char* algorithm);

// True when the authentication code of everything read from fd (from its start) equals the
// algorithm's signature in the list file.
bool pluginFileAuthentic(const char* algorithm, int fd);

}  // namespace crlib

#endif
