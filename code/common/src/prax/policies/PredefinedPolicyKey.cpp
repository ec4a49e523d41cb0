#include "policies/PredefinedPolicyKey.h"

#include <Utilities/RootOnlyFile.h>

#include <openssl/crypto.h>

#include <cctype>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::optional<PredefinedPolicyKeyBytes> parsePredefinedPolicyKey(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    PredefinedPolicyKeyBytes key{};
    if (last - first != 2 * key.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(text[first + 2 * i]);
        const int low = hexValue(text[first + 2 * i + 1]);
        if (high < 0 || low < 0) {
            OPENSSL_cleanse(key.data(), key.size());
            return std::nullopt;
        }
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

std::optional<PredefinedPolicyKeyBytes> readPredefinedPolicyKey(const std::string& path,
                                                                std::string& reason) {
    // 127 bytes hold the 32 digits with any blanks a hand-written file has around them.
    auto file = Utilities::RootOnlyFile::read(path, 127);
    if (file.status != Utilities::RootOnlyFile::Status::Read) {
        reason = file.reason;
        return std::nullopt;
    }
    auto key = parsePredefinedPolicyKey(file.text);
    if (!key) {
        reason = path + " does not hold a key of 32 hexadecimal digits";
    }
    return key;
}
