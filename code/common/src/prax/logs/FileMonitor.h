#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

// Watches one file by polling its last-write time and size on a thread of its own, and calls
// back on that thread when either changes. The first sight of a file (at start, or after it
// was missing) is a baseline, not a change; a missing file is silent.
class FileMonitor {
public:
    using ChangeCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::string&)>;
    // How a poll reads the file's status, as stat(2) does; a test stands in to see each poll.
    using StatusReader = std::function<int(const char* path, struct stat* status)>;

    FileMonitor(std::string path, std::int64_t intervalMs, StatusReader readStatus = nullptr);
    ~FileMonitor();
    FileMonitor(const FileMonitor&) = delete;
    FileMonitor& operator=(const FileMonitor&) = delete;

    // Starts polling with copies of the callbacks; does nothing while already running.
    void start(ChangeCallback onChange, ErrorCallback onError);
    // Ends polling and waits for the thread, a callback under way included. Safe to repeat.
    void stop();

private:
    struct Stamp {
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        std::int64_t size = -1;
        bool operator==(const Stamp& other) const {
            return seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
        }
    };

    void threadRunner(Stamp known, bool baseline, ChangeCallback onChange, ErrorCallback onError);
    bool readStamp(Stamp& stamp) const;
    // One poll; returns false when stopped during the wait.
    bool checkLastWriteTime(const ChangeCallback& onChange, Stamp& known, bool& baseline);
    bool waitInterval();

    std::atomic<bool> running_{false};
    const std::string path_;
    const std::int64_t intervalMs_;
    const StatusReader readStatus_;
    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};
