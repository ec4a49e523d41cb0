#pragma once

namespace Crypto {

// Loads OpenSSL's "default" and "legacy" providers into the default library context, once per
// process (single DES lives in "legacy"). Every program calls it at start; the engines call it
// too. Throws std::runtime_error when a provider cannot be loaded; a later call tries again.
void loadOpenSSLProviders();

} // namespace Crypto
