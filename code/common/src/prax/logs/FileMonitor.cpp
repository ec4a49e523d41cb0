#include "logs/FileMonitor.h"

#include <sys/stat.h>

#include <stdexcept>
#include <system_error>
#include <utility>

FileMonitor::FileMonitor(std::string path, std::int64_t intervalMs, StatusReader readStatus)
    : path_(std::move(path)), intervalMs_(intervalMs), readStatus_(std::move(readStatus)) {}

FileMonitor::~FileMonitor() {
    stop();
}

void FileMonitor::start(ChangeCallback onChange, ErrorCallback onError) {
    if (running_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    // The baseline is taken now, so a change right after start is not lost to the first wait.
    Stamp known;
    const bool baseline = readStamp(known);
    thread_ = std::thread(&FileMonitor::threadRunner, this, known, baseline, std::move(onChange), std::move(onError));
}

void FileMonitor::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        running_.exchange(false);
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool FileMonitor::waitInterval() {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    if (intervalMs_ > 0) {
        wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return !running_.load(); });
    }
    return running_.load();
}

bool FileMonitor::readStamp(Stamp& stamp) const {
    struct stat st {};
    const int status = readStatus_ ? readStatus_(path_.c_str(), &st) : ::stat(path_.c_str(), &st);
    if (status != 0) return false;  // missing or out of reach: silent
    stamp = {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
             static_cast<std::int64_t>(st.st_size)};
    return true;
}

void FileMonitor::threadRunner(Stamp known, bool baseline, ChangeCallback onChange, ErrorCallback onError) {
    while (running_.load()) {
        try {
            if (!checkLastWriteTime(onChange, known, baseline)) break;
        } catch (const std::system_error& error) {
            baseline = false;
            if (onError) onError("Error on monitor '" + path_ + "': " + error.code().message());
        } catch (const std::exception& error) {
            baseline = false;
            if (onError) onError("Error on monitor '" + path_ + "': " + error.what());
        } catch (...) {
            baseline = false;
            if (onError) onError("Unknown error while monitor '" + path_ + "'.");
        }
    }
}

bool FileMonitor::checkLastWriteTime(const ChangeCallback& onChange, Stamp& known, bool& baseline) {
    if (!waitInterval()) return false;
    Stamp now;
    if (!readStamp(now)) {
        baseline = false;
        return true;
    }
    if (!baseline) {
        known = now;
        baseline = true;
        return true;
    }
    if (now == known) return true;
    known = now;
    if (onChange) onChange();
    return true;
}
