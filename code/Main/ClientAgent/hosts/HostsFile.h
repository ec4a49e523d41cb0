#pragma once

#include <string>

namespace quilox {

// Reading and replacing the hosts file and its backup copy.
class HostsFile {
public:
    explicit HostsFile(std::string path = "/etc/hosts", std::string backupPath = "/etc/hostsBackup");

    const std::string& hostsFilePath() const { return hostsFilePath_; }
    const std::string& backupFilePath() const { return backupFilePath_; }

    // The whole file; empty when there is none. Throws std::runtime_error when the file
    // cannot be read, is no regular file or is larger than HostsFileText::MAX_SIZE, so
    // that nothing is rewritten from a file the agent did not read.
    std::string read() const;
    // Replaces the file atomically (temporary file beside it, fsync, rename), keeping
    // owner and mode and a symbolic link; writes in place only when the file cannot be
    // renamed over (a bind-mounted file). Throws std::runtime_error on any failure.
    void writeHostsFile(const std::string& text) const;
    // Writes the backup copy; returns "Ok" or why it failed.
    std::string writeBackup(const std::string& text) const;

private:
    void writeInPlace(const std::string& text) const;

    std::string hostsFilePath_;
    std::string backupFilePath_;
};

}  // namespace quilox
