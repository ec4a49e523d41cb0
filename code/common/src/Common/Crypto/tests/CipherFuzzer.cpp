// Random ciphertext, cipher numbers, padding and update sizes through the cipher engines:
// decryption must stay inside requiredOutputBufferSize and a round trip must give the input back.
#include "Crypto/CipherEngine.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int runInPieces(Crypto::CipherEngine& engine, bool encrypting, const uint8_t* in, int length, unsigned char* out,
                int piece)
{
    const Utilities::Binary iv(16, 0x5a);
    int written = 0;
    if (encrypting) {
        engine.encryptInit(iv);
        for (int at = 0; at < length; at += piece)
            written += engine.encryptUpdate(in + at, std::min(piece, length - at), out + written);
        return written + engine.encryptFinal(out + written);
    }
    engine.decryptInit(iv);
    for (int at = 0; at < length; at += piece)
        written += engine.decryptUpdate(in + at, std::min(piece, length - at), out + written);
    return written + engine.decryptFinal(out + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    const auto number = static_cast<Crypto::CipherEngine::Cipher>(data[0] % 20);
    const bool padding = (data[1] & 1) != 0;
    const int piece = data[2] % 40 + 1;
    const uint8_t* body = data + 3;
    const int length = static_cast<int>(size - 3);

    auto engine = Crypto::CipherEngine::create(number);
    engine->setKey(Utilities::Binary(static_cast<unsigned int>(engine->keyLength()), 0x11));
    engine->setPaddingState(padding);

    // Exactly the advertised size, so an overrun shows.
    std::vector<unsigned char> out(static_cast<size_t>(engine->requiredOutputBufferSize(length)));
    try {
        runInPieces(*engine, false, body, length, out.data(), piece);
    } catch (const Poco::Exception&) {
    }

    std::vector<unsigned char> cipher(static_cast<size_t>(engine->requiredOutputBufferSize(length)));
    int cipherLength = 0;
    try {
        cipherLength = runInPieces(*engine, true, body, length, cipher.data(), piece);
    } catch (const Poco::Exception&) {
        return 0; // padding off and a partial block
    }
    // The custom engines refuse to decrypt nothing, also with padding off.
    if (cipherLength == 0 && number >= Crypto::CipherEngine::Zelk128Ecb)
        return 0;
    std::vector<unsigned char> back(static_cast<size_t>(engine->requiredOutputBufferSize(cipherLength)));
    const int backLength = runInPieces(*engine, false, cipher.data(), cipherLength, back.data(), piece);
    if (backLength != length || (length > 0 && std::memcmp(back.data(), body, static_cast<size_t>(length)) != 0))
        std::abort();
    return 0;
}
