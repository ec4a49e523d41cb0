#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace PCIDLib {

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opened for reading with close-on-exec; null when it cannot be opened.
FileHandle openForReading(const std::string& path);

// The decimal number at the start of text (blanks skipped, sign allowed, anything after it
// ignored); 0 when there is none or it does not fit an int.
int leadingDecimal(const char* text);

// Length of text up to its first zero byte, at most size.
std::size_t boundedLength(const char* text, std::size_t size);

} // namespace PCIDLib
