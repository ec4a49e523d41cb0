/*
 * Creates a POSIX shared-memory object under a fresh name and maps it, so that a test can play the
 * other side of the channel or inspect what was stored. The name is kept without its leading
 * slash, which is added for the system calls. Byte 0 is the flag, bytes 1 to 4 hold the length,
 * and the block starts at 5.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilox
{
namespace test
{
// A shared-memory object of its own (named after the process), mapped for the test to look
// into, and removed again.
class ShmObject
{
public:
    explicit ShmObject(std::size_t size) : mName(uniqueName()), mSize(size)
    {
        // O_EXCL makes a leftover object of the same name an error instead of reusing its
        // contents.
        const int fd = ::shm_open(("/" + mName).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            throw std::runtime_error("shm_open " + mName);
        }
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        {
            ::close(fd);
            ::shm_unlink(("/" + mName).c_str());
            throw std::runtime_error("ftruncate " + mName);
        }
        // mmap refuses a length of zero, so an empty object stays unmapped and its flag and bytes
        // must not be touched.
        if (size != 0)
        {
            void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (at == MAP_FAILED)
            {
                ::close(fd);
                ::shm_unlink(("/" + mName).c_str());
                throw std::runtime_error("mmap " + mName);
            }
            mBytes = static_cast<unsigned char*>(at);
        }
        ::close(fd);
    }

    ~ShmObject()
    {
        if (mBytes != nullptr)
        {
            ::munmap(mBytes, mSize);
        }
        ::shm_unlink(("/" + mName).c_str());
    }

    ShmObject(const ShmObject&) = delete;
    ShmObject& operator=(const ShmObject&) = delete;

    static std::string uniqueName()
    {
        // The process id separates test programs running in parallel, the counter separates
        // objects within one.
        static std::atomic<unsigned> counter{0};
        return "quilox_shm_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    }

    static bool exists(const std::string& name)
    {
        struct stat status = {};
        return ::stat(("/dev/shm/" + name).c_str(), &status) == 0;
    }

    const std::string& name() const { return mName; }
    std::size_t size() const { return mSize; }
    unsigned char* bytes() { return mBytes; }

    unsigned char flag() const { return __atomic_load_n(mBytes, __ATOMIC_ACQUIRE); }
    void setFlag(unsigned char value) { __atomic_store_n(mBytes, value, __ATOMIC_RELEASE); }

    // Stores a block as a writer would: length and bytes first, the full flag last.
    void storeBlock(std::uint32_t length, const std::vector<unsigned char>& block)
    {
        // The length is stored as given and may contradict the block. The caller keeps 5 plus the
        // block size within the object.
        std::memcpy(mBytes + 1, &length, sizeof(length));
        std::memcpy(mBytes + 5, block.data(), block.size());
        setFlag(1);
    }

private:
    std::string mName;
    std::size_t mSize;
    unsigned char* mBytes = nullptr;
};
} // namespace test
} // namespace quilox
