#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <Poco/SharedMemory.h>

#include "SharedMemory/SharedMemoryMessage.h"
#include "Utilities/Binary.h"

namespace quilox
{
// Passes typed messages to another process through a named single-slot region. The writing
// side queues messages; its own thread moves them into the region in blocks. The reading side
// takes one whole block at a time and hands the slot back.
class SharedMemory
{
public:
    enum class AccessMode : std::uint8_t
    {
        Read = 0,
        Write = 1,
    };

    using Message = SharedMemoryMessage;

    static constexpr std::uint32_t kDefaultIdlePauseMilliseconds = 1000;

    // Attaches the existing object "/" + name, which must hold at least `size` bytes, and
    // clears the full flag. A Write object starts its writer thread, which looks at the queue
    // every `idlePauseMilliseconds`.
    SharedMemory(AccessMode mode, const std::string& name, std::uint32_t size,
                 std::uint32_t idlePauseMilliseconds = kDefaultIdlePauseMilliseconds);
    ~SharedMemory();

    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Queues a copy of the message. A message whose entry cannot fit into the region is
    // refused with Poco::InvalidArgumentException.
    void write(std::uint16_t type, const Utilities::Binary& payload);
    // Appends the messages of an unread block and empties the slot. A block whose lengths do
    // not hold together is dropped whole.
    void read(std::list<Message>& messages);

    bool isSharedMemoryFull() const;
    void reset();

    // Queued messages, modulo 65536.
    std::uint16_t getQueueSize() const;

    std::size_t getMaxWritingBlockCount() const;
    // Refuses 0 with Poco::InvalidArgumentException.
    void setMaxWritingBlockCount(std::size_t count);

    bool isRunning() const;
    void setRunning(bool running);

private:
    struct BlockSize
    {
        std::size_t length = 0;
        std::size_t count = 0;
    };

    unsigned char* region() const;
    std::size_t blockCapacity() const;
    std::size_t queueLength() const;

    BlockSize getWritingBlockSize() const;
    Utilities::Binary makePayloadBlock();
    Message popFromWriteQueue();
    void writeOnSharedMemory(const Utilities::Binary& block);
    void writeThread();

    const AccessMode mMode;
    std::unique_ptr<Poco::SharedMemory> mMemory;
    const std::uint32_t mSize;
    std::atomic<std::size_t> mMaxWritingBlockCount{1};
    std::thread mWriter;
    std::atomic<bool> mRunning{true};
    mutable std::mutex mMutex;
    std::deque<Message> mQueue;

    const std::string mName;
    const std::uint32_t mIdlePauseMilliseconds;
};
} // namespace quilox
