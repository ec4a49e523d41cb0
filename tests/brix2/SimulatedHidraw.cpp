#include "SimulatedHidraw.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace BrixSim {

SimulatedHidraw::SimulatedHidraw(std::string directory) : mDirectory(std::move(directory))
{
    if (!mDirectory.empty() && mDirectory.back() != '/')
        mDirectory += '/';
}

SimulatedHidraw::~SimulatedHidraw()
{
    std::map<int, int> open;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        open.swap(mOpenFds);
    }
    for (const auto& entry : open)
        ::close(entry.first);
    reap(true);
}

void SimulatedHidraw::reap(bool all)
{
    std::lock_guard<std::mutex> guard(mMutex);
    for (auto it = mServers.begin(); it != mServers.end();) {
        if (all || it->done) {
            it->thread.join();
            it = mServers.erase(it);
        } else {
            ++it;
        }
    }
}

void SimulatedHidraw::addModule(int number, std::shared_ptr<Module> module)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNodes[number] = Node{std::move(module), 0x0925, 0x1234};
    }
    const std::string path = mDirectory + "hidraw" + std::to_string(number);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void SimulatedHidraw::addOtherDevice(int number)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNodes[number] = Node{nullptr, 0x046d, 0xc31c};
    }
    const std::string path = mDirectory + "hidraw" + std::to_string(number);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void SimulatedHidraw::remove(int number)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNodes.erase(number);
    }
    ::unlink((mDirectory + "hidraw" + std::to_string(number)).c_str());
}

void SimulatedHidraw::journal(const char* what, int number)
{
    if (mJournal.empty())
        return;
    const int fd = ::open(mJournal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%d %s %d\n", static_cast<int>(::getpid()), what, number);
    ssize_t ignored = ::write(fd, line, static_cast<std::size_t>(n));
    (void)ignored;
    ::close(fd);
}

int SimulatedHidraw::open(const std::string& path, int)
{
    reap(false);
    const std::string prefix = mDirectory + "hidraw";
    int number = -1;
    if (path.compare(0, prefix.size(), prefix) == 0)
        number = std::atoi(path.c_str() + prefix.size());
    int pair[2];
    std::shared_ptr<Module> module;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        const auto node = mNodes.find(number);
        if (number < 0 || node == mNodes.end()) {
            errno = ENOENT;
            return -1;
        }
        module = node->second.module;
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        mOpenFds[pair[0]] = number;
        if (module) {
            mServers.emplace_back();
            Server& server = mServers.back();
            mBatches[pair[0]] = server.batch;
            server.thread = std::thread([module, fd = pair[1], &server, batch = server.batch] {
                module->serve(fd, batch.get());
                ::close(fd);
                server.done = true;
            });
        }
    }
    if (!module)
        ::close(pair[1]);
    else
        ++mOpens;
    return pair[0];
}

int SimulatedHidraw::close(int fd)
{
    int number = -1;
    bool written = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        const auto it = mOpenFds.find(fd);
        if (it != mOpenFds.end()) {
            number = it->second;
            mOpenFds.erase(it);
            written = mWritten[fd];
            mWritten.erase(fd);
            mBatches.erase(fd);
        }
    }
    if (written)
        journal("close", number);
    return ::close(fd);
}

ssize_t SimulatedHidraw::write(int fd, const void* data, std::size_t length)
{
    int number = -1;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        const auto it = mOpenFds.find(fd);
        if (it != mOpenFds.end() && !mWritten[fd]) {
            mWritten[fd] = true;
            number = it->second;
        }
    }
    if (number >= 0)
        journal("open", number);
    return ::write(fd, data, length);
}

ssize_t SimulatedHidraw::read(int fd, void* buffer, std::size_t length)
{
    std::shared_ptr<std::mutex> batch;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        const auto it = mBatches.find(fd);
        if (it != mBatches.end())
            batch = it->second;
    }
    if (!batch)
        return ::read(fd, buffer, length);
    // Only called once poll saw input, so this read does not block while holding the batch.
    std::lock_guard<std::mutex> whole(*batch);
    return ::read(fd, buffer, length);
}

int SimulatedHidraw::rawInfo(int fd, Brix2::HidrawInfo& info)
{
    std::lock_guard<std::mutex> guard(mMutex);
    const auto it = mOpenFds.find(fd);
    if (it == mOpenFds.end()) {
        errno = EBADF;
        return -1;
    }
    const auto node = mNodes.find(it->second);
    if (node == mNodes.end()) {
        errno = ENODEV;
        return -1;
    }
    info.bustype = 3;
    info.vendor = node->second.vendor;
    info.product = node->second.product;
    return 0;
}

} // namespace BrixSim
