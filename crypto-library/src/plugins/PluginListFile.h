// Reading the plug-in list file.
#ifndef CRYPTO_PLUGIN_LIST_FILE_H
#define CRYPTO_PLUGIN_LIST_FILE_H

#include <functional>
#include <string>

namespace crlib {

// One line "key = value"; has_value is false when the line holds only a key.
struct ListLine {
    std::string key;
    std::string value;
    bool has_value = false;
};

// Calls visit for every line of the list file, in order, until it returns true; true when
// it did. The file must be a regular file owned by root and not writable by group or others;
// otherwise, or when it cannot be opened, it counts as empty.
bool visitListFile(const std::function<bool(const ListLine&)>& visit);
// The same on the list file at path.
bool visitListFile(const char* path, const std::function<bool(const ListLine&)>& visit);

// The algorithm name of a key: the key cut at the first occurrence of the first kind suffix
// that occurs in it, or the whole key (then false).
bool algorithmOfKey(const std::string& key, std::string& name);

// The value of the first line whose key names the algorithm; false when there is none or
// that line has no value.
bool listFileValue(const char* algorithm, std::string& value);

}  // namespace crlib

#endif
