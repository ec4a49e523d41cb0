// Cost of encapsulating and decapsulating one packet, next to the same work done directly
// with OpenSSL's EVP AES-CBC and HMAC on the same buffers; prints the ratio of the two.
#include "bench/RatioReporter.h"
#include "packet/EthRequest.h"
#include "tunnel/QCompress.h"
#include "tunnel/TunnelCodec.h"
#include "tunnel/tests/OpenSslTunnel.h"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace praxtest;

namespace {

// The last cipher has no OpenSSL run to compare with, so it appears in the timings but gets no row
// in the first ratio table.
const char* const kCiphers[] = {"aes", "aes256", "zelk2fast"};
const char* const kHashes[] = {"md5", "sha1", "sha256"};
const std::size_t kSizes[] = {64, 512, 1400};

// Builds names such as "tunnel/aes/sha1/512/lzo/random". The ratio tables in main take these names
// apart again, so the order of the parts and the suffixes must change in both places.
std::string name(const std::string& kind, const std::string& cipher, const std::string& hash,
                 std::size_t size, int compression, bool compressible = true) {
    return kind + "/" + cipher + "/" + hash + "/" + std::to_string(size) + (compression ? "/lzo" : "/plain") +
           (compressible ? "" : "/random");
}

// Sends one packet through encapsulation and decapsulation in the same request buffer, using a
// sending and a receiving association made from the same keys.
void tunnelRoundTrip(benchmark::State& state, std::string cipher, std::string hash, std::size_t size,
                     uint8_t compression, bool compressible) {
    const SuiteKeys keys = makeKeys(cipher, hash, 4);
    Association send(false, cipher.c_str(), keys.cipherKey, hash.c_str(), keys.hashKey);
    Association receive(true, cipher.c_str(), keys.cipherKey, hash.c_str(), keys.hashKey);
    QCompress qc;
    const Bytes inner = makeIpPacket(size, 17, 1, compressible);
    _ETH_REQUEST* request = makeRequest(inner);
    for (auto _ : state) {
        // Both calls work in place, so the packet and its frame length are restored before every
        // pass; this copying is part of the measured time.
        std::memcpy(RequestPacket(request), inner.data(), inner.size());
        request->frame->frameLength = static_cast<uint32_t>(inner.size() + ETH_HEADER_SIZE);
        // A new copy for each pass keeps changes made to the sending association from carrying
        // over to the next one.
        S_BSAD copy = send.sa;
        const uint8_t* p = RequestPacket(request);
        // The || makes the order certain: bytes 29 and 30 are read, low byte first, only after
        // encapsulation has succeeded, so they come from the encapsulated packet. Bytes 0x34 and
        // 0x12 would give 0x1234.
        if (EncapsulateEthernetPacket(&qc, &copy, compression, request, 0, 0, false) != OK ||
            DecapsulateEthernetPacket(&qc, &receive.sa, compression, request, 0,
                                      static_cast<uint16_t>(p[29] | p[30] << 8)) != OK) {
            state.SkipWithError("codec failed");
            break;
        }
        benchmark::DoNotOptimize(p[0]);
    }
    // Compares the result of the last pass only, outside the timed loop, so the check costs
    // nothing in the figures.
    if (std::memcmp(RequestPacket(request), inner.data(), inner.size()) != 0) {
        state.SkipWithError("round trip changed the packet");
    }
    ReleaseRequest(request);
    // Counts the inner packet once per pass, although it is processed in both directions.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The same cryptographic work with OpenSSL alone: pad, CBC-encrypt under the sequence IV,
// HMAC header and body; then HMAC again, compare and decrypt.
void rawRoundTrip(benchmark::State& state, std::string cipher, std::string hash, std::size_t size) {
    const SuiteKeys keys = makeKeys(cipher, hash, 4);
    // Any name other than "aes" selects AES-256, so the caller must not pass a cipher that OpenSSL
    // is not meant to stand in for.
    const EVP_CIPHER* evp = cipher == "aes" ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(enc, evp, nullptr, keys.cipherKey, nullptr);
    EVP_DecryptInit_ex(dec, evp, nullptr, keys.cipherKey, nullptr);
    // The loop pads to whole blocks itself. With OpenSSL's own padding on, decryption would hold
    // back the last block until a final call, which the loop does not make.
    EVP_CIPHER_CTX_set_padding(enc, 0);
    EVP_CIPHER_CTX_set_padding(dec, 0);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* macCtx = EVP_MAC_CTX_new(mac);
    // The parameter constructor takes a non-const pointer, hence a writable array; the length 0
    // passed with it means that the string's own length is used.
    char digest[16];
    std::snprintf(digest, sizeof digest, "%s", hash == "sha256" ? "SHA256" : hash == "md5" ? "MD5" : "SHA1");
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    const std::size_t macKey = hash == "sha256" ? 32 : 16;
    EVP_MAC_init(macCtx, keys.hashKey, macKey, params);

    const Bytes inner = makeIpPacket(size, 17, 1, true);
    // Adds two trailer bytes and rounds up to a multiple of 16: 64 gives 80, 512 gives 528 and
    // 1400 gives 1408.
    const std::size_t body = (size + 2 + 15) / 16 * 16;
    // Room for 12 header bytes, the encrypted body and an authentication value of up to 64 bytes.
    Bytes wire(12 + body + 64);
    Bytes plain(body);
    Bytes back(body + 16);
    uint8_t icv[64];
    uint8_t check[64];
    uint32_t sequence = 1;
    for (auto _ : state) {
        uint8_t iv[16] = {};
        // The IV is the sequence number followed by zeros. The same number goes into the header,
        // where the HMAC covers it.
        std::memcpy(iv, &sequence, 4);
        std::memcpy(&wire[8], &sequence, 4);
        std::memcpy(plain.data(), inner.data(), size);
        // For a 64-byte packet the body of 80 gets 14 zero bytes, then the pad length 14, then the
        // closing byte 4.
        std::memset(plain.data() + size, 0, body - size - 2);
        plain[body - 2] = static_cast<uint8_t>(body - size - 2);
        plain[body - 1] = 4;
        int n = 0;
        // Null cipher and key keep those set before the loop, so a pass changes the IV without
        // paying for the key setup again.
        EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, iv);
        EVP_EncryptUpdate(enc, &wire[12], &n, plain.data(), static_cast<int>(body));
        std::size_t icvLength = 0;
        // A null key restarts the HMAC with the key given earlier.
        EVP_MAC_init(macCtx, nullptr, 0, nullptr);
        // The HMAC is taken over the header and the ciphertext, so encryption has to come first.
        EVP_MAC_update(macCtx, wire.data(), 12 + body);
        EVP_MAC_final(macCtx, icv, &icvLength, sizeof icv);
        std::memcpy(&wire[12 + body], icv, icvLength);

        std::size_t checkLength = 0;
        // The receiving side computes the HMAC afresh and compares it before it decrypts, so this
        // second computation belongs to the measured work.
        EVP_MAC_init(macCtx, nullptr, 0, nullptr);
        EVP_MAC_update(macCtx, wire.data(), 12 + body);
        EVP_MAC_final(macCtx, check, &checkLength, sizeof check);
        if (CRYPTO_memcmp(check, &wire[12 + body], checkLength) != 0) {
            state.SkipWithError("icv");
            break;
        }
        EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, iv);
        EVP_DecryptUpdate(dec, back.data(), &n, &wire[12], static_cast<int>(body));
        benchmark::DoNotOptimize(back[0]);
        ++sequence;
    }
    // Only the first size bytes are compared, because the decrypted body also contains the padding
    // and the two trailer bytes.
    if (std::memcmp(back.data(), inner.data(), size) != 0) {
        state.SkipWithError("raw round trip changed the packet");
    }
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(mac);
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

int main(int argc, char** argv) {
    CrlibSession session;
    for (const char* hash : kHashes) {
        for (std::size_t size : kSizes) {
            for (const char* cipher : kCiphers) {
                for (uint8_t compression : {0, 1}) {
                    for (bool compressible : {true, false}) {
                        benchmark::RegisterBenchmark(
                            name("tunnel", cipher, hash, size, compression, compressible).c_str(), tunnelRoundTrip,
                            std::string(cipher), std::string(hash), size, compression, compressible);
                    }
                }
                // One OpenSSL run per cipher, hash and size serves as the reference for both
                // compression settings.
                if (std::string(cipher) != "zelk2fast") {
                    benchmark::RegisterBenchmark(name("openssl", cipher, hash, size, 0).c_str(), rawRoundTrip,
                                                 std::string(cipher), std::string(hash), size);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of the tunnel round trip to raw OpenSSL AES-CBC + HMAC on the same buffers:\n");
    for (const auto& [key, time] : reporter.times) {
        if (key.rfind("tunnel/", 0) != 0) {
            continue;
        }
        // The reference run uses a compressible payload, so random ones are left to the second
        // table.
        if (key.size() > 7 && key.compare(key.size() - 7, 7, "/random") == 0) {
            continue;
        }
        // Swaps the prefix and forces the last part to "/plain": "tunnel/aes/sha1/512/lzo" is
        // looked up as "openssl/aes/sha1/512/plain".
        std::string raw = "openssl/" + key.substr(7);
        raw = raw.substr(0, raw.rfind('/')) + "/plain";
        const auto found = reporter.times.find(raw);
        if (found != reporter.times.end() && found->second > 0) {
            std::printf("  %-32s %6.2fx\n", key.c_str(), time / found->second);
        }
    }
    // Packets that do not shrink are compressed in vain and sent plain.
    std::printf("\nratio of compression on to off with random payloads:\n");
    for (const auto& [key, time] : reporter.times) {
        const std::size_t at = key.find("/lzo/random");
        if (key.rfind("tunnel/", 0) != 0 || at == std::string::npos) {
            continue;
        }
        // Pairs "tunnel/aes/sha1/512/lzo/random" with "tunnel/aes/sha1/512/plain/random"; a ratio
        // above 1 is the price of the attempt to compress.
        const std::string off = key.substr(0, at) + "/plain/random";
        const auto found = reporter.times.find(off);
        if (found != reporter.times.end() && found->second > 0) {
            std::printf("  %-32s %6.3f\n", key.substr(0, at).c_str(), time / found->second);
        }
    }
    return 0;
}
