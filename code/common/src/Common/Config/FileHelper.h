#pragma once

#include <string>
#include <vector>

#include "Utilities/Binary.h"

namespace quilox
{
// Reads the executable's path from "/proc/self/exe" into buffer (capacity in characters,
// terminator included). The module handle is ignored. Reports failures on standard error.
bool GetModuleFileNameW(void* module, wchar_t* buffer, unsigned int capacity);

// File and path operations. Wide strings are paths as the user interface and the INI file
// hold them; narrow strings are UTF-8. Filesystem errors other than "not found" propagate
// as boost::filesystem::filesystem_error.
class FileHelper
{
public:
    static bool exists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Creates the directory with every missing parent; true at once when it already is one.
    static bool createDirectory(const std::string& path);

    // Throws std::runtime_error("Cannot find application.") when the path cannot be read.
    static std::wstring getApplicationPath();
    static std::wstring getApplicationBaseName(bool flag = false);
    static std::wstring getApplicationDirectory();
    static void setCurrentDirectoryToApplicationDirectory();

    static std::wstring extractFileName(const std::wstring& path);
    static std::wstring extractBaseName(const std::wstring& path);
    static std::wstring extractExtension(const std::wstring& path);
    static std::wstring extractDirectory(const std::wstring& path);
    static std::wstring addBackslashToEndOfDirectory(const std::wstring& path);

    // True when directory directly holds a regular file named exactly name.
    static bool hasFile(const std::wstring& directory, const std::wstring& name);
    // Searches start and its ancestors (never the topmost one) for name; empty when not found.
    static std::wstring findFileRecursively(const std::wstring& start, const std::wstring& name);
    // Full paths of the regular files directly in directory, optionally only those whose
    // extension (with its dot) equals extension exactly.
    static std::vector<std::string> getFileNamesDirectory(const std::string& directory,
                                                          const std::string& extension);

    // The whole content of a regular file; empty when it cannot be opened or is no regular
    // file. Throws std::runtime_error when the file is larger than a byte string can hold.
    static Utilities::Binary readFileContent(const std::string& path);
};
} // namespace quilox
