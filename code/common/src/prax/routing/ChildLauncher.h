// Starts helper programs without waiting for them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class ChildLauncher {
public:
    virtual ~ChildLauncher() = default;
    // Starts argv[0] (an absolute path) with the argument vector as given: no shell, no
    // search path. False when it could not be started.
    virtual bool launch(const std::vector<std::string>& argv) = 0;
};

// Standard input and output of the children go to /dev/null. Ended children are collected at
// every launch; at most `limit` run at once, further launches are refused until some end.
// The destructor ends the children still running and collects them.
class SpawnedChildren : public ChildLauncher {
public:
    static constexpr std::size_t DEFAULT_LIMIT = 32;

    explicit SpawnedChildren(std::size_t limit = DEFAULT_LIMIT) : limit_(limit) {}
    ~SpawnedChildren() override;
    SpawnedChildren(const SpawnedChildren&) = delete;
    SpawnedChildren& operator=(const SpawnedChildren&) = delete;

    bool launch(const std::vector<std::string>& argv) override;
    // Children started and not yet collected.
    std::size_t running();
    // Waits for every child to end.
    void waitAll();

private:
    void collectLocked();

    const std::size_t limit_;
    std::mutex mutex_;
    std::vector<pid_t> children_;
};
