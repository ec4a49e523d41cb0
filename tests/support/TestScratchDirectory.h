#pragma once

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>

// A fresh directory under base (a folder of the build tree), removed with everything in it.
class TestScratchDirectory
{
public:
    explicit TestScratchDirectory(const std::string& base)
    {
        boost::filesystem::create_directories(base);
        std::string pattern = base + "/XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr)
            throw std::runtime_error("cannot make a scratch directory under " + base);
        path_ = pattern;
    }
    ~TestScratchDirectory()
    {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    TestScratchDirectory(const TestScratchDirectory&) = delete;
    TestScratchDirectory& operator=(const TestScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
