/*
 * Resolves an algorithm name to its plug-in file and compares a keyed MD5 code of that file with
 * the signature in the list file. CryptoAlgAuthenticated opens the file, has the descriptor
 * checked and closes it again; the check and CryptoAuthenticGetHMAC both compute their code with
 * PluginMac. A PluginMac needs a successful begin, then its updates, then one finish.
 */
#include "plugins/PluginAuthenticity.h"

#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "plugins/PluginKey.h"
#include "plugins/PluginListFile.h"
#include "plugins/SignMd5.h"
#include "plugins/TrustedFile.h"

namespace {

constexpr size_t kKeyBlock = 64;

// HMAC-MD5 keyed with 48 zero bytes followed by the plug-in key.
class PluginMac {
public:
    // False when no usable key could be read.
    bool begin() {
        unsigned char key[CRYPTO_PLUGIN_KEY_SIZE];
        if (!crlib::readPluginKey(key)) {
            return false;
        }
        unsigned char block[kKeyBlock] = {};
        for (size_t i = 0; i < CRYPTO_PLUGIN_KEY_SIZE; ++i) {
            // Right-aligns the key: with 16 key bytes, key[0] lands in block[48] and key[15] in
            // block[63].
            block[kKeyBlock - CRYPTO_PLUGIN_KEY_SIZE + i] = key[i];
        }
        unsigned char pad[kKeyBlock];
        for (size_t i = 0; i < kKeyBlock; ++i) {
            pad[i] = block[i] ^ 0x36;
        }
        sign_md5_init(&inner_);
        sign_md5_update(&inner_, pad, kKeyBlock);
        for (size_t i = 0; i < kKeyBlock; ++i) {
            pad[i] = block[i] ^ 0x5c;
        }
        sign_md5_init(&outer_);
        sign_md5_update(&outer_, pad, kKeyBlock);
        // Both contexts have absorbed the key by now, so finish needs no copy of it and the stack
        // buffers can be wiped.
        OPENSSL_cleanse(key, sizeof(key));
        OPENSSL_cleanse(block, sizeof(block));
        OPENSSL_cleanse(pad, sizeof(pad));
        return true;
    }
    void update(const unsigned char* data, size_t length) { sign_md5_update(&inner_, data, length); }
    void finish(unsigned char mac[CRYPTO_SIGNATURE_SIZE]) {
        unsigned char digest[16];
        sign_md5_final(&inner_, digest);
        // The outer hash covers the inner digest, not the data, so the inner context has to be
        // finished first.
        sign_md5_update(&outer_, digest, sizeof(digest));
        sign_md5_final(&outer_, mac);
    }

private:
    SignMd5Context inner_;
    SignMd5Context outer_;
};

}  // namespace

namespace crlib {

int openPluginFile(const char* algorithm) {
    std::string value;
    // Without the dot and slash tests, a value such as "../x" would lead out of the plug-in
    // directory.
    if (algorithm == nullptr || !listFileValue(algorithm, value) || value.empty() ||
        value.size() >= CRYPTO_PLUGIN_FILE_SIZE || value[0] == '.' ||
        value.find('/') != std::string::npos) {
        return -1;
    }
    const std::string path = CRYPTO_PLUGIN_DIRECTORY + value;
    return openTrustedFile(path.c_str(), S_IWGRP | S_IWOTH);
}

bool pluginFileAuthentic(const char* algorithm, int fd) {
    unsigned char signature[CRYPTO_SIGNATURE_SIZE];
    PluginMac mac;
    if (CryptoGetAlgSignLinuxApp(algorithm, signature) != 1 || !mac.begin()) {
        return false;
    }
    unsigned char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // Reading at an explicit offset starts at byte 0 wherever the descriptor stands and leaves
        // its position unchanged.
        const ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        mac.update(buffer, static_cast<size_t>(n));
        offset += n;
    }
    unsigned char code[CRYPTO_SIGNATURE_SIZE];
    mac.finish(code);
    // The time CRYPTO_memcmp takes does not depend on where the two codes differ.
    return CRYPTO_memcmp(code, signature, sizeof(code)) == 0;
}

}  // namespace crlib

extern "C" {

int32_t CryptoAuthenticGetHMAC(const void* data, int32_t length, unsigned char* mac) {
    PluginMac hmac;
    // Null data is accepted with length 0 and gives the code of an empty message; on failure mac
    // is not written.
    if (mac == nullptr || length < 0 || (data == nullptr && length > 0) || !hmac.begin()) {
        return 0;
    }
    if (length > 0) {
        hmac.update(static_cast<const unsigned char*>(data), static_cast<size_t>(length));
    }
    hmac.finish(mac);
    return 1;
}

int32_t CryptoAlgAuthenticated(const char* algorithm) {
    const int fd = crlib::openPluginFile(algorithm);
    if (fd < 0) {
        return 0;
    }
    const bool authentic = crlib::pluginFileAuthentic(algorithm, fd);
    close(fd);
    return authentic ? 1 : 0;
}

}  // extern "C"
