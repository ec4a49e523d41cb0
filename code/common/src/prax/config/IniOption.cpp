/*
 * Wraps a configuration document so that it can be read, changed and replaced as a whole. Each
 * access first takes a shared pointer to the current document under a mutex and then works on it
 * without that lock, while a new read builds a separate document and swaps it in. Getters fall
 * back to the caller's default, and changes go through one helper that turns exceptions into a
 * false result.
 */
#include "config/IniOption.h"

#include "Config/ConfigFile.h"
#include "Utilities/TextConversions.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Longest text, in characters, that is still converted to a double.
constexpr std::size_t kLongestNumber = 63;

}  // namespace

IniOption::IniOption(std::string path) : path_(std::move(path)) {
    readOptions();
}

bool IniOption::readOptions() {
    // A fresh document tells whether this read, not an earlier one, succeeded.
    auto fresh = std::make_shared<quilox::ConfigFile>(Utilities::from_utf8(path_));
    const bool read = fresh->isOptionReadSuccessfully();
    // The document is built before the lock is taken, so other threads wait only for the pointer
    // swap. The swap happens even after a failed read, which means that earlier options and
    // unsaved changes are gone either way.
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = std::move(fresh);
    return read;
}

// The mutex guards the pointer, not the document behind it. A caller's copy keeps its document
// alive even if another read replaces it meanwhile.
std::shared_ptr<quilox::ConfigFile> IniOption::underlyingObject() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_;
}

std::string IniOption::getStringValue(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    return underlyingObject()->getStringValue(section, key, defaultValue);
}

std::int32_t IniOption::getLongValue(const std::string& section, const std::string& key,
                                     std::int32_t defaultValue) const {
    return underlyingObject()->getLongValue(section, key, defaultValue);
}

double IniOption::getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const {
    // One pointer serves both calls, so the length check and the conversion use the same document
    // even during a new read.
    const std::shared_ptr<quilox::ConfigFile> file = underlyingObject();
    if (file->getStringValue(section, key, "").size() > kLongestNumber) {
        return defaultValue;
    }
    return file->getDoubleValue(section, key, defaultValue);
}

bool IniOption::getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const {
    return underlyingObject()->getBoolValue(section, key, defaultValue);
}

// Applies a step to the document that is current at the start; if a read replaces it meanwhile,
// the step still acts on the old one. Exceptions not derived from std::exception pass through to
// the caller.
template <typename Change>
bool IniOption::change(Change step) {
    const std::shared_ptr<quilox::ConfigFile> file = underlyingObject();
    try {
        step(*file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IniOption::setStringValue(const std::string& section, const std::string& key, const std::string& value) {
    // The conversion runs inside the step, so a standard exception from it also becomes false.
    return change([&](quilox::ConfigFile& file) { file.setStringValue(section, key, Utilities::from_utf8(value)); });
}

bool IniOption::setLongValue(const std::string& section, const std::string& key, std::int32_t value) {
    return change([&](quilox::ConfigFile& file) { file.setLongValue(section, key, value); });
}

bool IniOption::setDoubleValue(const std::string& section, const std::string& key, double value) {
    return change([&](quilox::ConfigFile& file) { file.setDoubleValue(section, key, value); });
}

bool IniOption::setBoolValue(const std::string& section, const std::string& key, bool value) {
    return change([&](quilox::ConfigFile& file) { file.setBoolValue(section, key, value); });
}

bool IniOption::saveOptions() {
    return change([](quilox::ConfigFile& file) { file.saveOptions(); });
}

bool IniOption::clearOptions() {
    return change([](quilox::ConfigFile& file) { file.clearAll(); });
}

// Reads the file again first, so the names come from disk and changes not yet saved are dropped. A
// failed read gives an empty list, the same answer as a file without sections.
std::vector<std::string> IniOption::getAllSection() {
    if (!readOptions()) {
        return {};
    }
    std::vector<std::string> names = underlyingObject()->getAllSection();
    // Sorting makes the result independent of the order in which the document lists its sections.
    std::sort(names.begin(), names.end());
    return names;
}
