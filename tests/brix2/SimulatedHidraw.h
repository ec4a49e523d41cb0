#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "BrixSimulator.h"
#include "HidrawSys.h"

namespace BrixSim {

// The machine's hidraw nodes, simulated: a real folder holds one file per node (so listing and
// inotify see them), and opening a module's node connects a SOCK_SEQPACKET socketpair to the
// simulated module, served on a thread of its own.
class SimulatedHidraw : public Brix2::HidrawSys
{
public:
    explicit SimulatedHidraw(std::string directory);
    ~SimulatedHidraw() override;

    void addModule(int number, std::shared_ptr<Module> module);
    // Another HID device (a keyboard) at this number.
    void addOtherDevice(int number);
    void remove(int number);
    // When set, the first report written on a descriptor and the close of such a descriptor are
    // appended to this file as "<pid> open|close <number>" (probes that send nothing are left out).
    void setJournal(std::string path) { mJournal = std::move(path); }
    // Opens of module nodes so far.
    int opens() const { return mOpens; }

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int rawInfo(int fd, Brix2::HidrawInfo& info) override;
    ssize_t write(int fd, const void* data, std::size_t length) override;
    // Waits while the module writes the messages of one reply.
    ssize_t read(int fd, void* buffer, std::size_t length) override;

private:
    struct Node
    {
        std::shared_ptr<Module> module;
        unsigned vendor = 0;
        unsigned product = 0;
    };
    struct Server
    {
        std::shared_ptr<std::mutex> batch = std::make_shared<std::mutex>();
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void journal(const char* what, int number);
    void reap(bool all);

    std::string mDirectory;
    std::string mJournal;
    std::mutex mMutex;
    std::map<int, Node> mNodes;
    std::map<int, int> mOpenFds;
    std::map<int, bool> mWritten;
    std::map<int, std::shared_ptr<std::mutex>> mBatches;
    std::list<Server> mServers;
    std::atomic<int> mOpens{0};
};

} // namespace BrixSim
