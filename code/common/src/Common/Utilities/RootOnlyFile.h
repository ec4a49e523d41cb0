#pragma once

#include <cstddef>
#include <string>

namespace Utilities {

// A small secret read from a file that only root may read or change.
struct RootOnlyFile
{
    enum class Status
    {
        Read,     // text holds the content
        Missing,  // no such file
        Unsafe,   // not a regular file owned by root without group or other access, or a link
        TooLarge, // more than the allowed bytes
        Failed,   // could not be read
    };

    Status status = Status::Missing;
    std::string text;
    // Why it was not read; never holds file content.
    std::string reason;

    ~RootOnlyFile();

    // Reads at most maxBytes bytes; the read buffer is wiped, so no copy stays behind.
    static RootOnlyFile read(const std::string& path, std::size_t maxBytes);
};

} // namespace Utilities
