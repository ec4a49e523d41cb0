#include "Protocol/KeySlot.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace quilox {

KeySlot::KeySlot() : slot_{} {}

KeySlot::KeySlot(const std::string& key) : KeySlot(key.data(), key.size()) {}

KeySlot::KeySlot(const void* key, std::size_t length) : slot_{} {
    if (key != nullptr) {
        std::memcpy(slot_.data(), key, std::min(length, SIZE));
    }
}

KeySlot::~KeySlot() {
    OPENSSL_cleanse(slot_.data(), slot_.size());
}

std::string KeySlot::bytes() const {
    return std::string(reinterpret_cast<const char*>(slot_.data()), slot_.size());
}

bool KeySlot::isZero() const {
    return std::all_of(slot_.begin(), slot_.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace quilox
