#include "ScratchTree.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace PCIDLib {
namespace test {

ScratchTree::ScratchTree(const std::string& name, bool copyGolden) : mRoot(std::string(QUILOX_PCID_SCRATCH) + "/" + name)
{
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
    if (copyGolden)
    {
        fs::copy(golden(), mRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

void ScratchTree::write(const std::string& path, const std::string& text) const
{
    const fs::path file = mRoot + path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
    {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void ScratchTree::remove(const std::string& path) const
{
    fs::remove_all(mRoot + path);
}

std::string ScratchTree::golden()
{
    return fixture("golden");
}

std::string ScratchTree::fixture(const std::string& name)
{
    return std::string(QUILOX_PCID_FIXTURES) + "/" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace test
} // namespace PCIDLib

namespace PCIDLib {
namespace test {

std::string dumpDevice(const std::string& address, unsigned vendor, unsigned device, unsigned classWord)
{
    char line[160];
    std::snprintf(line, sizeof(line),
                  "%s Test device\n00: %02x %02x %02x %02x 06 04 10 00 01 00 %02x %02x 00 00 00 00\n\n",
                  address.c_str(), vendor & 0xFF, vendor >> 8, device & 0xFF, device >> 8, classWord & 0xFF,
                  classWord >> 8);
    return line;
}

} // namespace test
} // namespace PCIDLib
