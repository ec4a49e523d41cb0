#pragma once

#include <string>

namespace PCIDLib {
namespace test {

// A fresh folder under the test scratch directory, optionally a copy of the golden tree.
class ScratchTree
{
public:
    explicit ScratchTree(const std::string& name, bool copyGolden = false);

    const std::string& root() const { return mRoot; }
    // Writes text to root + path, making the folders on the way.
    void write(const std::string& path, const std::string& text) const;
    void remove(const std::string& path) const;

    static std::string golden();
    static std::string fixture(const std::string& name);

private:
    std::string mRoot;
};

std::string readFile(const std::string& path);

} // namespace test
} // namespace PCIDLib

namespace PCIDLib {
namespace test {

// One device of an "lspci -x" dump: the address line and the first 16 configuration bytes.
std::string dumpDevice(const std::string& address, unsigned vendor, unsigned device, unsigned classWord);

} // namespace test
} // namespace PCIDLib
