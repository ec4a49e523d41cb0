#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Config/Loggable.h"
#include "Utilities/NonCopyable.h"

namespace quilox
{
// Typed access to one INI file. The file is the source of truth: every setter re-reads it,
// applies its one change and replaces the file atomically (in place, when only the file and
// not its folder may be written; never with another owner). Getters answer from the loaded
// document and return the caller's default for anything missing or unreadable.
// One instance may be shared by several threads.
class ConfigFile : public Loggable, public Utilities::NonCopyable
{
public:
    explicit ConfigFile(const std::wstring& path);
    ~ConfigFile() override;

    void readOptions();
    void reload();
    // Throws WriteConfigFileException (2058) when the file cannot be written, or when it
    // exists but its last load failed (so a save cannot replace settings it never read).
    void saveOptions();
    bool isOptionReadSuccessfully() const;

    std::string getStringValue(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const;
    std::wstring getWstringValue(const std::string& section, const std::string& key,
                                 const std::wstring& defaultValue) const;
    std::int32_t getLongValue(const std::string& section, const std::string& key,
                              std::int32_t defaultValue) const;
    std::uint8_t getUint8Value(const std::string& section, const std::string& key,
                               std::uint8_t defaultValue) const;
    std::uint16_t getUint16Value(const std::string& section, const std::string& key,
                                 std::uint16_t defaultValue) const;
    std::uint32_t getUint32Value(const std::string& section, const std::string& key,
                                 std::uint32_t defaultValue) const;
    double getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const;
    bool getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const;

    // Throws InvalidConfigValueException (2058), changing nothing, for a value the file would not
    // give back as written: one holding a carriage return, a NUL or an END_OF_TEXT line, one that
    // begins with "<<<", or one that is no Unicode text.
    void setStringValue(const std::string& section, const std::string& key, const std::wstring& value);
    // The same refusal without a write, for callers that store several values together and
    // check them all first.
    static void checkStringValue(const std::wstring& value);
    void setLongValue(const std::string& section, const std::string& key, std::int32_t value);
    // Stored as "%f" text; infinities and NaN raise Poco::InvalidArgumentException.
    void setDoubleValue(const std::string& section, const std::string& key, double value);
    void setBoolValue(const std::string& section, const std::string& key, bool value);

    // Section names in load order, the nameless leading section included when present.
    std::vector<std::string> getAllSection() const;
    // Key names of the section, ascending without regard to letter case.
    std::vector<std::string> getAllKeysInSection(const std::string& section) const;
    // Removes every key; key-less sections and the leading comment stay.
    void clearAll();

private:
    struct Document;
    enum class LoadState : std::uint8_t
    {
        Loaded,
        Missing,
        Unreadable,
    };

    void readOptionsLocked();
    void saveOptionsLocked();
    long getNumber(const std::string& section, const std::string& key, long defaultValue) const;
    template <typename Change>
    void changeAndSave(Change change);

    std::wstring path_;
    std::unique_ptr<Document> document_;
    bool readSuccessfully_ = false;
    LoadState loadState_ = LoadState::Missing;
    mutable std::mutex mutex_;
};

// The process-wide instance on FilesPathHandler::getOptionFileName(CallerSide::Client).
ConfigFile& configInstance();
} // namespace quilox
