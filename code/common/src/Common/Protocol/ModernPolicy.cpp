/*
 * Reads, writes, wipes and compares the fixed-size fields of a policy record in place.
 */
#include "Protocol/ModernPolicy.h"

#include "Protocol/Utf8Cut.h"

#include <openssl/crypto.h>

#include <cstring>

namespace quilox {

std::string ModernPolicy::readText(const char* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
    return std::string(field, length);
}

void ModernPolicy::writeText(char* field, std::size_t size, const std::string& value) {
    // Clearing first removes the tail of a longer old text, which operator== would otherwise still
    // see.
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), Utf8Cut::prefixLength(value.data(), value.size(), size));
}

void ModernPolicy::wipeKeys() {
    // OPENSSL_cleanse is not optimised away, as a plain memset before destruction can be.
    OPENSSL_cleanse(encryption_key, sizeof encryption_key);
    OPENSSL_cleanse(integrity_key, sizeof integrity_key);
}

bool ModernPolicy::operator==(const ModernPolicy& other) const {
    return std::memcmp(this, &other, sizeof(ModernPolicy)) == 0;
}

}  // namespace quilox
