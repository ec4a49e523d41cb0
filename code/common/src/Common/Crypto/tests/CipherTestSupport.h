/*
 * Builds configured cipher engines and passes whole messages through their one-shot calls.
 * engineFor fixes key and padding, while the run helpers take the IV on each call and return
 * exactly the bytes written, so one engine can serve many runs.
 */
#pragma once

#include "Crypto/CipherEngine.h"

#include <memory>
#include <vector>

namespace CipherTest {

using Crypto::CipherEngine;
using Utilities::Binary;

// The key must be at least as long as the cipher's key length, otherwise setKey throws out of this
// helper.
inline std::unique_ptr<CipherEngine> engineFor(int number, const Binary& key, bool padding = true)
{
    auto engine = CipherEngine::create(static_cast<CipherEngine::Cipher>(number));
    engine->setKey(key);
    engine->setPaddingState(padding);
    return engine;
}

// One whole run into a buffer of requiredOutputBufferSize bytes.
inline Binary encryptAll(CipherEngine& engine, const Binary& data, const Binary& iv)
{
    const int length = static_cast<int>(data.length());
    std::vector<unsigned char> out(static_cast<size_t>(engine.requiredOutputBufferSize(length)));
    const int written = engine.encrypt(data.data(), length, out.data(), iv);
    return Binary(out.data(), static_cast<unsigned int>(written));
}

inline Binary decryptAll(CipherEngine& engine, const Binary& data, const Binary& iv)
{
    const int length = static_cast<int>(data.length());
    std::vector<unsigned char> out(static_cast<size_t>(engine.requiredOutputBufferSize(length)));
    const int written = engine.decrypt(data.data(), length, out.data(), iv);
    return Binary(out.data(), static_cast<unsigned int>(written));
}

// The fill byte is explicit because the tests use a plain Binary(n) as a value that differs from
// zeros.
inline Binary zeros(unsigned int n)
{
    return Binary(n, 0);
}

} // namespace CipherTest
