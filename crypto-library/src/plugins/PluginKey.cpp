/*
 * Supplies the plug-in authentication key from a file of hexadecimal text, or from a built-in
 * array when that file is missing. readPluginKey reads into a bounded buffer, trims the end and
 * leaves the check of the digits to exactHex.
 */
#include "plugins/PluginKey.h"

#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "plugins/HexText.h"
#include "plugins/TrustedFile.h"

namespace crlib {

const unsigned char kDefaultPluginKey[CRYPTO_PLUGIN_KEY_SIZE] = {
    0x5a, 0x1c, 0x3e, 0x9f, 0x07, 0xb2, 0x4d, 0x68, 0xa3, 0xe1, 0xc7, 0x5f, 0x90, 0x2b, 0x6d, 0x14};

bool readPluginKey(unsigned char key[CRYPTO_PLUGIN_KEY_SIZE]) {
    const int fd = openTrustedFile(CRYPTO_PLUGIN_KEY_FILE, S_IRWXG | S_IRWXO);
    if (fd < 0) {
        // Relies on errno as openTrustedFile left it, so no other call may come between.
        if (errno == ENOENT) {
            std::memcpy(key, kDefaultPluginKey, CRYPTO_PLUGIN_KEY_SIZE);
            return true;
        }
        return false;
    }
    // Room for the digits and some white space; a file that fills it is refused.
    char text[4 * CRYPTO_PLUGIN_KEY_SIZE];
    size_t used = 0;
    bool failed = false;
    while (used < sizeof(text) - 1) {
        const ssize_t n = read(fd, text + used, sizeof(text) - 1 - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            failed = true;
        }
        if (n <= 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    close(fd);
    // With a 16-byte key the loop reads at most 63 characters; reaching 63 means the end of the
    // file was not seen.
    failed = failed || used == sizeof(text) - 1;
    while (used > 0 && std::isspace(static_cast<unsigned char>(text[used - 1]))) {
        --used;
    }
    text[used] = '\0';
    const bool ok = !failed && used == 2 * CRYPTO_PLUGIN_KEY_SIZE &&
                    exactHex(text, key, CRYPTO_PLUGIN_KEY_SIZE);
    // The text is the key in readable form, so it is wiped on success and failure alike.
    OPENSSL_cleanse(text, sizeof(text));
    return ok;
}

}  // namespace crlib
