/*
 * Stretches the decrypted key into one block of twice the cipher's key length and cuts it into the
 * session key and the MAC key.
 */
#include <openssl/crypto.h>

#include "Crypto/CipherEngine.h"
#include "Crypto/DigestEngine.h"
#include "handshake/KeyDeriver.h"

namespace quilox
{
std::pair<Utilities::Binary, Utilities::Binary> PkiKeyDeriver::get(const Utilities::Binary& a,
                                                                   const Utilities::Binary& b)
{
    const int length = Crypto::CipherEngine::create(Crypto::CipherEngine::Zelk2FastCbc)->keyLength();
    // The password is the hex text, not the raw bytes: a 32-byte key gives 64 characters.
    std::string password = a.toHexString();
    const Utilities::Binary k =
        Crypto::DigestEngine::create(Crypto::DigestEngine::Sha256)->generateKey(password, b, 1, 2 * length);
    // The hex text reveals the key, so it is wiped once used.
    OPENSSL_cleanse(&password[0], password.size());
    const auto half = static_cast<unsigned int>(length);
    return {k.mid(0, half), k.mid(half, half)};
}
} // namespace quilox
