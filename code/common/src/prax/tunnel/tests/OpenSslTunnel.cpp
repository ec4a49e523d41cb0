/*
 * Builds and opens tunnel datagrams with OpenSSL, as a second implementation of the wire format.
 * To seal, padBody adds the trailer, sealTunnel encrypts and appends the ICV, and outerDatagram
 * adds the IPv4 and UDP headers. openTunnel goes the other way from the bare tunnel bytes and
 * leaves the trailer in place for the caller to examine.
 */
#include "tunnel/tests/OpenSslTunnel.h"

#include "packet/PacketChecksum.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace praxtest {

namespace {

// Any other name gives null, which the callers take as no cipher: the body then travels as it is
// and the block size is 1.
const EVP_CIPHER* cipherOf(const SuiteKeys& keys) {
    if (keys.cipher == "aes") return EVP_aes_128_cbc();
    if (keys.cipher == "aes256") return EVP_aes_256_cbc();
    return nullptr;
}

const EVP_MD* mdOf(const SuiteKeys& keys) {
    if (keys.hash == "md5") return EVP_md5();
    if (keys.hash == "sha256") return EVP_sha256();
    return EVP_sha1();
}

// Key lengths the library's handles use by default.
int macKeyLength(const SuiteKeys& keys) {
    return keys.hash == "sha256" ? 32 : 16;
}

Bytes hmac(const SuiteKeys& keys, const uint8_t* data, std::size_t length) {
    unsigned int n = 0;
    Bytes out(EVP_MAX_MD_SIZE);
    HMAC(mdOf(keys), keys.hashKey, macKeyLength(keys), data, length, out.data(), &n);
    // HMAC reports the digest size in n, so the buffer shrinks to 16, 20 or 32 bytes.
    out.resize(n);
    return out;
}

Bytes cbc(const SuiteKeys& keys, uint32_t sequence, const Bytes& in, bool encrypt) {
    uint8_t iv[16] = {};
    // The IV is the sequence number, low byte first, followed by twelve zero bytes; both
    // directions derive it from the tunnel header.
    for (int i = 0; i < 4; ++i) iv[i] = static_cast<uint8_t>(sequence >> (8 * i));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, cipherOf(keys), nullptr, keys.cipherKey, iv, encrypt ? 1 : 0);
    // padBody has already filled whole blocks. With OpenSSL's own padding left on, encryption
    // would add a block and decryption would try to strip one.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(in.size() + 16);
    int n = 0;
    int m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

}  // namespace

SuiteKeys makeKeys(const std::string& cipher, const std::string& hash, uint8_t seed) {
    SuiteKeys keys{cipher, hash, {}, {}};
    for (int i = 0; i < 64; ++i) {
        keys.cipherKey[i] = static_cast<uint8_t>(seed + 3 * i);
        keys.hashKey[i] = static_cast<uint8_t>(0xA5 ^ (seed + 7 * i));
    }
    return keys;
}

Bytes padBody(const SuiteKeys& keys, const Bytes& payload) {
    Bytes body = payload;
    const std::size_t block = cipherOf(keys) == nullptr ? 1 : 16;
    // Rounds payload plus the two trailer bytes up to whole blocks. For 60 bytes and block 16, (60
    // + 2 + 15) / 16 * 16 = 64, so two zero bytes and a pad count of 2 are added.
    std::size_t padded = (payload.size() + 2 + block - 1) / block * block;
    body.resize(padded - 2, 0);
    body.push_back(static_cast<uint8_t>(padded - payload.size() - 2));
    body.push_back(4);
    return body;
}

Bytes sealTunnel(const SuiteKeys& keys, uint8_t type, uint16_t uncompressed, uint32_t spi,
                 uint32_t sequence, const Bytes& plainBody) {
    Bytes t = {type, static_cast<uint8_t>(uncompressed), static_cast<uint8_t>(uncompressed >> 8), 0};
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(spi >> (8 * i)));
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
    const Bytes body = cipherOf(keys) == nullptr ? plainBody : cbc(keys, sequence, plainBody, true);
    t.insert(t.end(), body.begin(), body.end());
    // The ICV covers the header and the encrypted body, so it is computed last and checked before
    // decryption.
    const Bytes icv = hmac(keys, t.data(), t.size());
    t.insert(t.end(), icv.begin(), icv.end());
    return t;
}

bool openTunnel(const SuiteKeys& keys, const Bytes& tunnel, Bytes& plainBody) {
    const std::size_t icvLength = EVP_MD_get_size(mdOf(keys));
    // Keeps the subtraction below from wrapping on a short input.
    if (tunnel.size() < 12 + icvLength) return false;
    const Bytes icv = hmac(keys, tunnel.data(), tunnel.size() - icvLength);
    if (!std::equal(icv.begin(), icv.end(), tunnel.end() - static_cast<long>(icvLength))) return false;
    const Bytes body(tunnel.begin() + 12, tunnel.end() - static_cast<long>(icvLength));
    const uint32_t sequence = tunnel[8] | tunnel[9] << 8 | tunnel[10] << 16 | static_cast<uint32_t>(tunnel[11]) << 24;
    plainBody = cipherOf(keys) == nullptr ? body : cbc(keys, sequence, body, false);
    return true;
}

Bytes outerDatagram(const Bytes& tunnel, uint16_t port) {
    const std::size_t total = 28 + tunnel.size();
    Bytes p(28, 0);
    p[0] = 0x45;
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    p[6] = 0x40;
    p[8] = 128;
    p[9] = 17;
    const uint32_t src = addr("192.0.2.1");
    const uint32_t dst = addr("192.0.2.2");
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    // Bytes 10 and 11 are still zero here, as the sum requires.
    const uint16_t sum = get_crc16_cksum(p.data(), 20);
    std::memcpy(&p[10], &sum, 2);
    p[20] = p[22] = static_cast<uint8_t>(port >> 8);
    p[21] = p[23] = static_cast<uint8_t>(port);
    p[24] = static_cast<uint8_t>((tunnel.size() + 8) >> 8);
    p[25] = static_cast<uint8_t>(tunnel.size() + 8);
    p.insert(p.end(), tunnel.begin(), tunnel.end());
    return p;
}

}  // namespace praxtest
