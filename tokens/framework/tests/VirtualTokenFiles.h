#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "Utilities/TextConversions.h"
#include "VirtualToken.h"
#include "VirtualTokenLayout.h"

// Raw access to token files for tests.
namespace TestFiles {

inline std::vector<unsigned char> read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Utilities::Binary serial(unsigned char first = 0)
{
    Utilities::Binary s(16, 0);
    for (unsigned i = 0; i < 16; ++i)
        s[i] = static_cast<unsigned char>(first + i);
    return s;
}

inline std::wstring wide(const std::string& path) { return Utilities::from_utf8(path); }

} // namespace TestFiles
