/*
 * Passes messages one way between processes through a shared memory region that holds one block at
 * a time. On the writing side, write() only queues a message, and a background thread packs as
 * many queued messages as fit into a block, copies it into the region and sets the full flag. On
 * the reading side, each read() call takes at most one block and clears the flag, which lets the
 * writer continue. The flag decides who may touch the block, and the mutex guards only the queue
 * inside the process.
 */
#include "SharedMemory/SharedMemory.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Poco/Exception.h>

#include "Config/LogRouter.h"
#include "Config/Loggable.h"
#include "Config/PlatformCompatibility.h"
#include "SharedMemory/BlockFormat.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
// Bytes the object really holds; a mapping larger than that faults when touched past its end.
std::uint64_t objectSize(const std::string& path)
{
    const int fd = ::shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
    {
        throw Poco::SystemException("Cannot create shared memory object", path);
    }
    struct stat status = {};
    const int result = ::fstat(fd, &status);
    ::close(fd);
    if (result != 0 || status.st_size < 0)
    {
        throw Poco::SystemException("Cannot create shared memory object", path);
    }
    return static_cast<std::uint64_t>(status.st_size);
}
} // namespace

SharedMemory::SharedMemory(AccessMode mode, const std::string& name, std::uint32_t size,
                           std::uint32_t idlePauseMilliseconds)
    : mMode(mode), mSize(size), mName(name), mIdlePauseMilliseconds(idlePauseMilliseconds)
{
    // blockCapacity() subtracts the header from the size without a sign, so a smaller region would
    // wrap to a huge capacity.
    if (size < BlockFormat::kRegionHeaderSize)
    {
        throw Poco::InvalidArgumentException("Shared memory region is smaller than its header", name);
    }
    // The reader needs write access too, because it clears the full flag. The last argument stops
    // Poco from unlinking the object on destruction, so the other side can keep using it.
    mMemory = std::make_unique<Poco::SharedMemory>(name, size, Poco::SharedMemory::AM_WRITE, nullptr, false);
    if (objectSize("/" + name) < size)
    {
        throw Poco::SystemException("Shared memory object is smaller than the region", "/" + name);
    }
    // Whichever side starts marks the region empty, so a block still waiting there is discarded.
    reset();
    if (mMode == AccessMode::Write)
    {
        // Started last, because the thread uses the mapping at once.
        mWriter = std::thread(&SharedMemory::writeThread, this);
    }
}

SharedMemory::~SharedMemory()
{
    // The flag must be cleared before joining, as the thread ends only when it sees the change.
    // Messages still queued then are dropped.
    setRunning(false);
    if (mWriter.joinable())
    {
        mWriter.join();
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mQueue.clear();
}

void SharedMemory::write(std::uint16_t type, const Utilities::Binary& payload)
{
    if (mMode != AccessMode::Write)
    {
        throw SharedMemoryAccessModeException();
    }
    // A message that fits no block would stay at the front of the queue forever while the thread
    // wrote empty blocks. With a region of 100 bytes the capacity is 95, so a payload may have at
    // most 89 bytes.
    if (BlockFormat::entrySize(payload) > blockCapacity())
    {
        throw Poco::InvalidArgumentException("Message does not fit into the shared memory region", mName);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mQueue.emplace_back(type, payload);
}

void SharedMemory::read(std::list<Message>& messages)
{
    if (mMode != AccessMode::Read)
    {
        throw SharedMemoryAccessModeException();
    }
    if (!isSharedMemoryFull())
    {
        return;
    }
    unsigned char* const base = region();
    std::uint32_t length = 0;
    // The length is copied once and checked before use, so a later change by the peer cannot
    // enlarge the copy below.
    std::memcpy(&length, base + BlockFormat::kLengthOffset, sizeof(length));
    // The peer may still change the region: parse a copy taken once.
    bool intact = length <= blockCapacity();
    if (intact)
    {
        const Utilities::Binary block(base + BlockFormat::kRegionHeaderSize, length);
        intact = BlockFormat::parseBlock(block.data(), block.length(), messages);
    }
    if (!intact)
    {
        Loggable::fileMode();
        writeLogLine(spdlog::level::warn, "Dropped a damaged block from shared memory " + mName + ".");
    }
    // Clears the flag only after the block is copied, since the writer may overwrite it from then
    // on. A damaged block is released as well, or the writer would wait forever.
    reset();
}

bool SharedMemory::isSharedMemoryFull() const
{
    // Acquire pairs with the release in writeOnSharedMemory(): whoever sees the full flag also
    // sees the length and block written before it.
    return __atomic_load_n(region() + BlockFormat::kFlagOffset, __ATOMIC_ACQUIRE) == BlockFormat::kFull;
}

void SharedMemory::reset()
{
    __atomic_store_n(region() + BlockFormat::kFlagOffset, BlockFormat::kEmpty, __ATOMIC_RELEASE);
}

std::uint16_t SharedMemory::getQueueSize() const
{
    return static_cast<std::uint16_t>(queueLength());
}

std::size_t SharedMemory::getMaxWritingBlockCount() const
{
    return mMaxWritingBlockCount.load();
}

void SharedMemory::setMaxWritingBlockCount(std::size_t count)
{
    // A limit of zero would produce only empty blocks, and the queue would never shrink.
    if (count == 0)
    {
        throw Poco::InvalidArgumentException("A block holds at least one message");
    }
    mMaxWritingBlockCount.store(count);
}

bool SharedMemory::isRunning() const
{
    return mRunning.load();
}

void SharedMemory::setRunning(bool running)
{
    mRunning.store(running);
}

unsigned char* SharedMemory::region() const
{
    return reinterpret_cast<unsigned char*>(mMemory->begin());
}

std::size_t SharedMemory::blockCapacity() const
{
    return mSize - BlockFormat::kRegionHeaderSize;
}

std::size_t SharedMemory::queueLength() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size();
}

// Counts how many messages from the front fit into one block. With a capacity of 95 and three
// payloads of 40 bytes, each entry takes 46: two make 92, a third would make 138, so the count is
// 2.
SharedMemory::BlockSize SharedMemory::getWritingBlockSize() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const std::size_t limit = std::min(mQueue.size(), mMaxWritingBlockCount.load());
    BlockSize size;
    for (auto message = mQueue.begin(); size.count < limit; ++message)
    {
        const std::uint64_t grown = size.length + BlockFormat::entrySize(message->second);
        if (grown > blockCapacity())
        {
            break;
        }
        size.length = static_cast<std::size_t>(grown);
        ++size.count;
    }
    return size;
}

Utilities::Binary SharedMemory::makePayloadBlock()
{
    const BlockSize size = getWritingBlockSize();
    Utilities::Binary block(static_cast<unsigned int>(size.length), static_cast<unsigned char>(0));
    std::size_t offset = 0;
    for (std::size_t i = 0; i < size.count; ++i)
    {
        // The queue was unlocked after counting, but the counted messages are still at the front:
        // only this thread removes any while it runs, and write() appends at the back.
        const Message message = popFromWriteQueue();
        BlockFormat::writeEntry(block.data() + offset, message);
        offset += static_cast<std::size_t>(BlockFormat::entrySize(message.second));
    }
    return block;
}

// The queue must not be empty, which makePayloadBlock() ensures by popping only what it counted.
SharedMemory::Message SharedMemory::popFromWriteQueue()
{
    std::lock_guard<std::mutex> lock(mMutex);
    Message message = mQueue.front();
    mQueue.pop_front();
    return message;
}

// Call this only while the region is empty, otherwise it overwrites a block the reader may be
// copying.
void SharedMemory::writeOnSharedMemory(const Utilities::Binary& block)
{
    unsigned char* const base = region();
    const std::uint32_t length = block.length();
    std::memcpy(base + BlockFormat::kLengthOffset, &length, sizeof(length));
    if (length != 0)
    {
        std::memcpy(base + BlockFormat::kRegionHeaderSize, block.data(), length);
    }
    // The flag is set last, so the reader cannot see a full region with an unfinished block.
    __atomic_store_n(base + BlockFormat::kFlagOffset, BlockFormat::kFull, __ATOMIC_RELEASE);
}

void SharedMemory::writeThread()
{
    while (isRunning())
    {
        Sleep(mIdlePauseMilliseconds);
        // Checked again, because the object may have been told to stop during the pause.
        if (!isRunning())
        {
            return;
        }
        while (queueLength() != 0)
        {
            // Waits for the reader to clear the flag. Checking for a stop in here lets the
            // destructor finish even if nobody reads.
            while (isSharedMemoryFull())
            {
                if (!isRunning())
                {
                    return;
                }
                Sleep(1);
            }
            // The block is built only once the region is free, so messages queued during the wait
            // can still go into it.
            writeOnSharedMemory(makePayloadBlock());
        }
    }
}
} // namespace quilox
