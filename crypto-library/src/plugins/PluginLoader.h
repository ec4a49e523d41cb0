// Plug-in libraries held by registered descriptors.
#ifndef CRYPTO_PLUGIN_LOADER_H
#define CRYPTO_PLUGIN_LOADER_H

#include "CryptoLibrary.h"

namespace crlib {

// Called when a handle of a plug-in algorithm closes: lowers its use count and, at zero,
// removes it from the registry and closes its library.
void releasePluginUse(CryptoAlgDescriptor* descriptor);

// Closes the libraries of every registered plug-in; for the end of the library's life.
void unloadAllPlugins();

}  // namespace crlib

#endif
