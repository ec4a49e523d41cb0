#include "ZelkVectors.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelktest {

Bytes fromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex length: " + hex);
    }
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes randomBytes(std::mt19937& rng, std::size_t count) {
    Bytes out(count);
    for (auto& b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

std::vector<KnownAnswer> loadKnownAnswers() {
    std::ifstream file(ZELK_VECTORS_FILE);
    if (!file) {
        throw std::runtime_error("cannot read " ZELK_VECTORS_FILE);
    }
    std::vector<KnownAnswer> answers;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        KnownAnswer a;
        std::string key, iv, plain, cipherText;
        if (!(fields >> a.cipher >> a.mode >> key >> iv >> plain >> cipherText)) {
            throw std::runtime_error("malformed vector line " + std::to_string(number));
        }
        a.line = number;
        a.key = fromHex(key);
        a.iv = iv == "-" ? Bytes{} : fromHex(iv);
        a.plain = fromHex(plain);
        a.cipherText = fromHex(cipherText);
        answers.push_back(a);
    }
    return answers;
}

Bytes encryptBlocks(const BlockFunction& encrypt, const std::string& mode, const Bytes& iv,
                    const Bytes& data) {
    Bytes out(data.size());
    Bytes chain = iv.empty() ? Bytes(16, 0) : iv;
    for (std::size_t p = 0; p + 16 <= data.size(); p += 16) {
        uint8_t block[16];
        for (int i = 0; i < 16; ++i) {
            block[i] = mode == "CBC" ? data[p + i] ^ chain[i] : data[p + i];
        }
        encrypt(block, out.data() + p);
        chain.assign(out.begin() + p, out.begin() + p + 16);
    }
    return out;
}

Bytes decryptBlocks(const BlockFunction& decrypt, const std::string& mode, const Bytes& iv,
                    const Bytes& data) {
    Bytes out(data.size());
    Bytes chain = iv.empty() ? Bytes(16, 0) : iv;
    for (std::size_t p = 0; p + 16 <= data.size(); p += 16) {
        decrypt(data.data() + p, out.data() + p);
        if (mode == "CBC") {
            for (int i = 0; i < 16; ++i) {
                out[p + i] ^= chain[i];
            }
        }
        chain.assign(data.begin() + p, data.begin() + p + 16);
    }
    return out;
}

}  // namespace zelktest
