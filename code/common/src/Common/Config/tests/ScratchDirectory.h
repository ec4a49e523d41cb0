/*
 * Gives each test its own directory for the lifetime of one object, and tells whether the process
 * runs in the sandbox.
 */
#pragma once

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>

// A fresh directory under the build tree, removed with everything in it at the end.
class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        boost::filesystem::create_directories(QUILOX_CONFIG_TEST_SCRATCH);
        std::string pattern = std::string(QUILOX_CONFIG_TEST_SCRATCH) + "/XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and the name is
        // final only afterwards.
        if (::mkdtemp(&pattern[0]) == nullptr)
        {
            throw std::runtime_error("cannot make a scratch directory");
        }
        path_ = pattern;
    }
    ~ScratchDirectory()
    {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool inSandbox()
{
    const char* flag = ::getenv("QUILOX_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}
