/*
 * Parses the plug-in list file and answers lookups of keys, file names and signatures from it.
 * visitListFile opens and reads the file afresh on each call, splits a line with parseLine and
 * hands it to a visitor, which ends the scan by returning true. The lookups pass lambdas that
 * leave their result in captured locals, so nothing is cached between calls.
 */
#include "plugins/PluginListFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CryptoLibrary.h"
#include "plugins/HexText.h"
#include "plugins/TrustedFile.h"

namespace {

// Kind suffixes in the order in which they are searched.
const char* const kSuffixes[] = {"_blci", "_di", "_comp", "_pubkey", "_ran", "_stci", "_sign"};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipBlanks(const char* p) {
    while (*p != '\0' && isBlank(*p)) {
        ++p;
    }
    return p;
}

// Returns the position just after the token, where parsing goes on.
const char* token(const char* p, std::string& out) {
    const char* end = p;
    while (*end != '\0' && !isBlank(*end)) {
        ++end;
    }
    out.assign(p, end);
    return end;
}

// key, white space, "=", white space, value; false for a line without a key.
bool parseLine(const char* line, crlib::ListLine& out) {
    const char* p = skipBlanks(line);
    if (*p == '\0') {
        return false;
    }
    // The "=" separates only after white space: "a = b" gives key "a" and value "b", while "a=b"
    // is a single key without a value.
    p = skipBlanks(token(p, out.key));
    if (*p != '=') {
        return true;
    }
    p = skipBlanks(p + 1);
    if (*p != '\0') {
        token(p, out.value);
        out.has_value = true;
    }
    return true;
}

// A "_sign" key names its algorithm too, so callers that take the first match depend on the order
// of the lines.
bool keyNames(const std::string& key, const char* algorithm) {
    std::string name;
    crlib::algorithmOfKey(key, name);
    return name == algorithm;
}

}  // namespace

namespace crlib {

bool visitListFile(const std::function<bool(const ListLine&)>& visit) {
    return visitListFile(CRYPTO_PLUGIN_LIST_FILE, visit);
}

bool visitListFile(const char* path, const std::function<bool(const ListLine&)>& visit) {
    const int fd = openTrustedFile(path, S_IWGRP | S_IWOTH);
    if (fd < 0) {
        return false;
    }
    FILE* file = fdopen(fd, "r");
    // Once fdopen succeeds the stream owns fd and fclose closes it; only this failure path has to
    // close fd itself.
    if (file == nullptr) {
        close(fd);
        return false;
    }
    char line[CRYPTO_LIST_LINE_SIZE];
    bool stopped = false;
    while (!stopped && std::fgets(line, sizeof(line), file) != nullptr) {
        if (line[0] == '\0' || line[0] == '\n') {
            continue;
        }
        // A fresh object per line matters because parseLine sets value and has_value only when a
        // value is present.
        ListLine parsed;
        stopped = parseLine(line, parsed) && visit(parsed);
    }
    std::fclose(file);
    return stopped;
}

bool algorithmOfKey(const std::string& key, std::string& name) {
    for (const char* suffix : kSuffixes) {
        // The table order decides, not the position in the key: "a_sign_di" is cut at "_di", which
        // is searched before "_sign", and gives "a_sign".
        const size_t at = key.find(suffix);
        if (at != std::string::npos) {
            name = key.substr(0, at);
            return true;
        }
    }
    name = key;
    return false;
}

bool listFileValue(const char* algorithm, std::string& value) {
    bool found = false;
    visitListFile([&](const ListLine& line) {
        if (!keyNames(line.key, algorithm)) {
            return false;
        }
        found = line.has_value;
        value = line.value;
        // Ends the search even when the line has no value, so a later line for the same algorithm
        // is not consulted.
        return true;
    });
    return found;
}

}  // namespace crlib

extern "C" {

int32_t CryptoGetAlgListLinuxApp(char** list) {
    if (list == nullptr) {
        return 0;
    }
    std::string keys;
    crlib::visitListFile([&](const crlib::ListLine& line) {
        if (line.key.find("_sign") == std::string::npos) {
            keys += line.key;
            // The last key is followed by a space as well: "a_di" and "b_comp" give "a_di b_comp
            // ".
            keys += ' ';
        }
        return false;
    });
    if (keys.empty()) {
        return 0;
    }
    // The caller takes over this buffer and releases it with free; when the function returns 0,
    // *list is left untouched.
    char* text = static_cast<char*>(std::malloc(keys.size() + 1));
    if (text == nullptr) {
        return 0;
    }
    std::memcpy(text, keys.c_str(), keys.size() + 1);
    *list = text;
    return 1;
}

int32_t CryptoPluginInitLinuxApp(char** list) { return CryptoGetAlgListLinuxApp(list); }

int32_t GetNameofAlg(const char* key, char* name) {
    if (key == nullptr || name == nullptr) {
        return 0;
    }
    std::string algorithm;
    const bool found = crlib::algorithmOfKey(key, algorithm);
    // The name is written even when the result is 0, and is then the whole key; name needs room
    // for strlen(key) + 1 bytes.
    std::memcpy(name, algorithm.c_str(), algorithm.size() + 1);
    return found ? 1 : 0;
}

int32_t CryptoGetAlgFileLinuxApp(const char* algorithm, char* file) {
    std::string value;
    // A value of exactly CRYPTO_PLUGIN_FILE_SIZE characters is refused because its terminator
    // would not fit.
    if (algorithm == nullptr || file == nullptr || !crlib::listFileValue(algorithm, value) ||
        value.size() >= CRYPTO_PLUGIN_FILE_SIZE) {
        return 0;
    }
    std::memcpy(file, value.c_str(), value.size() + 1);
    return 1;
}

int32_t CryptoGetAlgSignLinuxApp(const char* algorithm, unsigned char* signature) {
    if (algorithm == nullptr || signature == nullptr) {
        return 0;
    }
    const std::string key = std::string(algorithm) + "_sign";
    bool found = false;
    crlib::visitListFile([&](const crlib::ListLine& line) {
        // Here the whole key must match, without cutting a suffix; the first such line decides,
        // even if its signature is malformed.
        if (line.key != key) {
            return false;
        }
        // Anything but exactly 32 hexadecimal digits counts as no signature.
        found = line.has_value && crlib::exactHex(line.value.c_str(), signature, CRYPTO_SIGNATURE_SIZE);
        return true;
    });
    return found ? 1 : 0;
}

int32_t CryptoAlgRegistered(const char* algorithm) {
    if (algorithm == nullptr) {
        return 0;
    }
    return crlib::visitListFile([&](const crlib::ListLine& line) { return keyNames(line.key, algorithm); })
               ? 1
               : 0;
}

}  // extern "C"
