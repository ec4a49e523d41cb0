#include "PCID/HardwareText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace PCIDLib {

FileHandle openForReading(const std::string& path)
{
    return FileHandle(std::fopen(path.c_str(), "re"));
}

int leadingDecimal(const char* text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value > INT_MAX || value < INT_MIN)
    {
        return 0;
    }
    return static_cast<int>(value);
}

std::size_t boundedLength(const char* text, std::size_t size)
{
    const void* zero = std::memchr(text, 0, size);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : size;
}

} // namespace PCIDLib
