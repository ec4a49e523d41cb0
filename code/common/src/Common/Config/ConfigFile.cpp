#include "Config/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <list>

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <Poco/Exception.h>

#include "Config/FilesPathHandler.h"
#include "Utilities/AtomicFile.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FileDescriptor.h"
#include "Utilities/TextConversions.h"

namespace quilox
{
namespace
{
// Larger files are not taken as settings files.
const off_t kMaximumFileSize = 16 * 1024 * 1024;
const int kWriteConfigFileCode = 2058;

[[noreturn]] void throwWriteFailure()
{
    throw WriteConfigFileException(kWriteConfigFileCode);
}

// "%f" text of a finite double. The INI library's own buffer holds only 64 bytes, which values
// from about 1e55 on overflow; the largest double takes 317 characters.
std::string sixDecimals(double value)
{
    if (!std::isfinite(value))
    {
        throw Poco::InvalidArgumentException();
    }
    char text[400];
    const int length = std::snprintf(text, sizeof(text), "%f", value);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(text))
    {
        throw Poco::InvalidArgumentException();
    }
    return std::string(text, static_cast<size_t>(length));
}

bool isMarkerSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Whether the INI library reads the value back as it is written. A carriage return reads back as
// a line end (or is dropped at the end); a NUL ends the text; a value that begins with "<<<" is
// read as the start of a multi-line value; and in a multi-line value a line that is the end
// marker (any letter case, blanks after it) ends the value there, so what follows it would be
// read as sections and keys of their own.
bool readsBackAsWritten(const std::string& value)
{
    if (value.find_first_of(std::string("\r\0", 2)) != std::string::npos || value.compare(0, 3, "<<<") == 0)
    {
        return false;
    }
    static const std::string marker = "END_OF_TEXT";
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = std::min(value.find('\n', start), value.size());
        std::size_t last = end;
        while (last > start + 1 && isMarkerSpace(value[last - 1]))
        {
            --last;
        }
        if (last - start == marker.size() &&
            std::equal(marker.begin(), marker.end(), value.begin() + static_cast<std::ptrdiff_t>(start),
                       [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) ==
                                  std::tolower(static_cast<unsigned char>(b));
                       }))
        {
            return false;
        }
        if (end == value.size())
        {
            return true;
        }
        start = end + 1;
    }
}

enum class ReadResult
{
    Read,
    Missing,
    Failed,
};

ReadResult readWholeFile(const std::string& path, std::string& content)
{
    const Utilities::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
    {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaximumFileSize)
    {
        return ReadResult::Failed;
    }
    content.clear();
    char buffer[16384];
    for (;;)
    {
        const ssize_t count = ::read(file.get(), buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count < 0)
        {
            return ReadResult::Failed;
        }
        if (count == 0)
        {
            return ReadResult::Read;
        }
        content.append(buffer, static_cast<size_t>(count));
        if (content.size() > static_cast<size_t>(kMaximumFileSize))
        {
            return ReadResult::Failed;
        }
    }
}

// Replaces the file, or the file a symbolic link names, keeping its mode and owner. A writable
// file in a folder the caller may not write is overwritten in place.
void replaceFile(const std::string& path, const std::string& text)
{
    Utilities::AtomicFileOptions options;
    options.followLink = true;
    options.inPlaceFallback = true;
    try
    {
        Utilities::replaceFileAtomically(path, text.data(), text.size(), options);
    }
    catch (const Utilities::AtomicFileError&)
    {
        throwWriteFailure();
    }
}
} // namespace

struct ConfigFile::Document
{
    Document()
    {
        ini.SetUnicode(true);
        ini.SetMultiKey(false);
        ini.SetMultiLine(true);
        ini.SetSpaces(true);
    }
    CSimpleIniA ini;
};

ConfigFile::ConfigFile(const std::wstring& path) : path_(path), document_(std::make_unique<Document>())
{
    readOptions();
}

ConfigFile::~ConfigFile() = default;

void ConfigFile::readOptions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    readOptionsLocked();
}

void ConfigFile::reload()
{
    readOptions();
}

void ConfigFile::saveOptions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    saveOptionsLocked();
}

bool ConfigFile::isOptionReadSuccessfully() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return readSuccessfully_;
}

void ConfigFile::readOptionsLocked()
{
    document_->ini.Reset();
    std::string content;
    switch (readWholeFile(Utilities::to_utf8(path_), content))
    {
    case ReadResult::Missing:
        loadState_ = LoadState::Missing;
        return;
    case ReadResult::Failed:
        loadState_ = LoadState::Unreadable;
        return;
    case ReadResult::Read:
        break;
    }
    if (document_->ini.LoadData(content) < 0)
    {
        document_->ini.Reset();
        loadState_ = LoadState::Unreadable;
        return;
    }
    loadState_ = LoadState::Loaded;
    readSuccessfully_ = true;
}

void ConfigFile::saveOptionsLocked()
{
    const std::string path = Utilities::to_utf8(path_);
    struct stat status;
    if (loadState_ == LoadState::Unreadable && ::lstat(path.c_str(), &status) == 0)
    {
        throwWriteFailure();
    }
    std::string text;
    if (document_->ini.Save(text, true) < 0)
    {
        throwWriteFailure();
    }
    replaceFile(path, text);
}

template <typename Change>
void ConfigFile::changeAndSave(Change change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    readOptionsLocked();
    if (change(document_->ini) < 0)
    {
        throwWriteFailure();
    }
    saveOptionsLocked();
}

std::string ConfigFile::getStringValue(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const char* value = document_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value != nullptr ? std::string(value) : defaultValue;
}

std::wstring ConfigFile::getWstringValue(const std::string& section, const std::string& key,
                                         const std::wstring& defaultValue) const
{
    return Utilities::from_utf8(getStringValue(section, key, Utilities::to_utf8(defaultValue)));
}

long ConfigFile::getNumber(const std::string& section, const std::string& key, long defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return document_->ini.GetLongValue(section.c_str(), key.c_str(), defaultValue);
}

std::int32_t ConfigFile::getLongValue(const std::string& section, const std::string& key,
                                      std::int32_t defaultValue) const
{
    return static_cast<std::int32_t>(getNumber(section, key, defaultValue));
}

std::uint8_t ConfigFile::getUint8Value(const std::string& section, const std::string& key,
                                       std::uint8_t defaultValue) const
{
    return static_cast<std::uint8_t>(getNumber(section, key, defaultValue));
}

std::uint16_t ConfigFile::getUint16Value(const std::string& section, const std::string& key,
                                         std::uint16_t defaultValue) const
{
    return static_cast<std::uint16_t>(getNumber(section, key, defaultValue));
}

std::uint32_t ConfigFile::getUint32Value(const std::string& section, const std::string& key,
                                         std::uint32_t defaultValue) const
{
    return static_cast<std::uint32_t>(getNumber(section, key, static_cast<long>(defaultValue)));
}

double ConfigFile::getDoubleValue(const std::string& section, const std::string& key, double defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return document_->ini.GetDoubleValue(section.c_str(), key.c_str(), defaultValue);
}

bool ConfigFile::getBoolValue(const std::string& section, const std::string& key, bool defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return document_->ini.GetBoolValue(section.c_str(), key.c_str(), defaultValue);
}

void ConfigFile::checkStringValue(const std::wstring& value)
{
    const std::string text = Utilities::to_utf8(value);
    if ((text.empty() && !value.empty()) || !readsBackAsWritten(text))
    {
        throw InvalidConfigValueException(kWriteConfigFileCode);
    }
}

void ConfigFile::setStringValue(const std::string& section, const std::string& key, const std::wstring& value)
{
    checkStringValue(value);
    const std::string text = Utilities::to_utf8(value);
    changeAndSave([&](CSimpleIniA& ini) { return ini.SetValue(section.c_str(), key.c_str(), text.c_str(), nullptr, true); });
}

void ConfigFile::setLongValue(const std::string& section, const std::string& key, std::int32_t value)
{
    changeAndSave([&](CSimpleIniA& ini) {
        return ini.SetLongValue(section.c_str(), key.c_str(), value, nullptr, false, true);
    });
}

void ConfigFile::setDoubleValue(const std::string& section, const std::string& key, double value)
{
    const std::string text = sixDecimals(value);
    changeAndSave([&](CSimpleIniA& ini) { return ini.SetValue(section.c_str(), key.c_str(), text.c_str(), nullptr, true); });
}

void ConfigFile::setBoolValue(const std::string& section, const std::string& key, bool value)
{
    changeAndSave([&](CSimpleIniA& ini) { return ini.SetBoolValue(section.c_str(), key.c_str(), value, nullptr, true); });
}

std::vector<std::string> ConfigFile::getAllSection() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    CSimpleIniA::TNamesDepend sections;
    document_->ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const CSimpleIniA::Entry& entry : sections)
    {
        names.emplace_back(entry.pItem);
    }
    return names;
}

std::vector<std::string> ConfigFile::getAllKeysInSection(const std::string& section) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    CSimpleIniA::TNamesDepend keys;
    document_->ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::KeyOrder());
    std::vector<std::string> names;
    for (const CSimpleIniA::Entry& entry : keys)
    {
        names.emplace_back(entry.pItem);
    }
    return names;
}

void ConfigFile::clearAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    readOptionsLocked();
    CSimpleIniA& ini = document_->ini;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const CSimpleIniA::Entry& section : sections)
    {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        // Copy the names: deleting the last key frees the section's own name.
        const std::string sectionName = section.pItem;
        std::vector<std::string> keyNames;
        for (const CSimpleIniA::Entry& key : keys)
        {
            keyNames.emplace_back(key.pItem);
        }
        for (const std::string& key : keyNames)
        {
            ini.Delete(sectionName.c_str(), key.c_str(), true);
        }
    }
    saveOptionsLocked();
}

ConfigFile& configInstance()
{
    static ConfigFile instance(
        Utilities::to_tstring(FilesPathHandler::getOptionFileName(FilesPathHandler::CallerSide::Client)));
    return instance;
}
} // namespace quilox
