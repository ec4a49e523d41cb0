/*
 * Exercises the shared-memory channel inside one process, with a reader and a writer attached to a
 * region that the test itself created and can inspect byte by byte. Some tests run both sides
 * against each other. Others replace one side with raw bytes built by the entry helpers, or look
 * at the stored bytes directly. The region is declared before the channel objects, so they are
 * destroyed before it is unmapped and removed. Attaching clears the full flag, so a test that
 * plants a block does so after its last attach. The writer works on its own thread, so its results
 * are polled for under a deadline.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <Poco/Exception.h>

#include "SharedMemory/SharedMemory.h"
#include "ShmObject.h"
#include "Utilities/Exceptions.h"

namespace quilox
{
namespace
{
using test::ShmObject;
using Bytes = std::vector<unsigned char>;
using Messages = std::list<SharedMemory::Message>;
using Clock = std::chrono::steady_clock;

// Milliseconds between two looks of the writer at its queue, kept small where a test has to wait
// for a block.
constexpr std::uint32_t kShortPause = 5;
// Long enough for a test to queue everything before the writer first looks.
constexpr std::uint32_t kQueueingPause = 300;
// Only an upper bound for failing runs: polling ends as soon as the condition holds.
constexpr auto kDeadline = std::chrono::seconds(20);

Utilities::Binary payload(std::size_t length, unsigned char fill)
{
    return Utilities::Binary(static_cast<unsigned int>(length), fill);
}

// Entry bytes with a declared payload length that may differ from the payload given.
Bytes entry(std::uint16_t type, const Bytes& body, std::uint32_t declared)
{
    // Six header bytes come first: two for the type, four for the length. The length lands on
    // offset 2, which is not aligned for 32 bits, so the fields are copied with memcpy rather than
    // assigned through a pointer.
    Bytes out(6 + body.size());
    std::memcpy(out.data(), &type, 2);
    std::memcpy(out.data() + 2, &declared, 4);
    std::copy(body.begin(), body.end(), out.begin() + 6);
    return out;
}

Bytes entry(std::uint16_t type, const Bytes& body)
{
    return entry(type, body, static_cast<std::uint32_t>(body.size()));
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
    {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The condition is tested before the clock, so it runs at least once. False means that the
// deadline passed without it ever holding.
bool waitFor(const std::function<bool()>& done)
{
    const auto end = Clock::now() + kDeadline;
    while (!done())
    {
        if (Clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads until `expected` messages arrived; records how many each block brought.
Messages collect(SharedMemory& reader, std::size_t expected, std::vector<std::size_t>* blocks = nullptr)
{
    Messages messages;
    // The result of the wait is dropped on purpose: after a timeout the list is simply too short,
    // and the size check in the calling test reports it.
    waitFor([&] {
        // One read takes at most one block, so the growth of the list is the message count of that
        // block. A read that finds nothing adds no entry to the record.
        const std::size_t before = messages.size();
        reader.read(messages);
        if (blocks != nullptr && messages.size() != before)
        {
            blocks->push_back(messages.size() - before);
        }
        return messages.size() >= expected;
    });
    return messages;
}

// Attaching ------------------------------------------------------------------------------

TEST(SharedMemoryAttach, MissingObjectIsNotCreated)
{
    // Only a name is made here and no object, so there is nothing for either mode to attach to.
    const std::string name = ShmObject::uniqueName();
    for (const auto mode : {SharedMemory::AccessMode::Read, SharedMemory::AccessMode::Write})
    {
        try
        {
            SharedMemory memory(mode, name, 64);
            FAIL() << "attached to a missing object";
        }
        catch (const Poco::SystemException& e)
        {
            EXPECT_EQ(e.message(), "Cannot create shared memory object: /" + name);
        }
        EXPECT_FALSE(ShmObject::exists(name));
    }
}

// The exception type tells the two causes apart. An object too small for the requested region is a
// system error, while a region of 4 bytes is a bad argument, because flag and length alone take 5.
// Neither Poco type derives from the other, so each expectation is strict.
TEST(SharedMemoryAttach, RegionThatDoesNotFitIsRefused)
{
    struct Case
    {
        const char* what;
        std::size_t objectSize;
        std::uint32_t regionSize;
        bool invalidArgument;
    };
    const Case cases[] = {
        {"empty object", 0, 64, false},
        {"object one byte short", 99, 100, false},
        {"region without room for its header", 64, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShmObject object(c.objectSize);
        if (c.invalidArgument)
        {
            EXPECT_THROW(SharedMemory(SharedMemory::AccessMode::Read, object.name(), c.regionSize),
                         Poco::InvalidArgumentException);
        }
        else
        {
            EXPECT_THROW(SharedMemory(SharedMemory::AccessMode::Read, object.name(), c.regionSize),
                         Poco::SystemException);
        }
    }
}

TEST(SharedMemoryAttach, BothSidesClearTheFlagAndLeaveTheObject)
{
    for (const auto mode : {SharedMemory::AccessMode::Read, SharedMemory::AccessMode::Write})
    {
        ShmObject object(64);
        // Raised before attaching, because a fresh object starts with zero bytes and the clearing
        // would otherwise go unnoticed.
        object.setFlag(1);
        {
            SharedMemory memory(mode, object.name(), 64, kShortPause);
            EXPECT_EQ(object.flag(), 0);
            EXPECT_FALSE(memory.isSharedMemoryFull());
            EXPECT_TRUE(memory.isRunning());
            EXPECT_EQ(memory.getMaxWritingBlockCount(), 1u);
        }
        // Checked after the inner scope, when the destructor has run: detaching must not remove
        // the name.
        EXPECT_TRUE(ShmObject::exists(object.name()));
    }
}

// Access modes ---------------------------------------------------------------------------

TEST(SharedMemoryAccessMode, WrongSideRaisesAndChangesNothing)
{
    ShmObject object(64);
    SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), 64);
    SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), 64, kShortPause);
    // Stored after both sides have attached, since either constructor would clear the flag again.
    // The length 8 is 6 header bytes plus 2 payload bytes.
    object.storeBlock(8, entry(3, {1, 2}));

    try
    {
        reader.write(1, payload(4, 9));
        FAIL() << "a reader queued a message";
    }
    catch (const SharedMemoryAccessModeException& e)
    {
        EXPECT_EQ(e.code(), 1792);
        EXPECT_EQ(e.displayText(), "Access mode in shared memory is incorrect.");
    }
    EXPECT_EQ(reader.getQueueSize(), 0);

    Messages messages;
    // A message already in the list shows that the refused read neither clears the list nor
    // appends to it.
    messages.emplace_back(42, payload(1, 1));
    EXPECT_THROW(writer.read(messages), SharedMemoryAccessModeException);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().first, 42);
    // The flag is still up, so the refused read did not consume the block.
    EXPECT_EQ(object.flag(), 1);
}

// Region and block format ----------------------------------------------------------------

TEST(SharedMemoryFormat, WriterStoresTheDocumentedBytes)
{
    ShmObject object(64);
    SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), 64, kShortPause);
    // With the default limit of one message the block would end after the first entry.
    writer.setMaxWritingBlockCount(2);
    const unsigned char body[] = {0xAB, 0xCD};
    writer.write(0x1234, Utilities::Binary(body, 2));
    writer.write(0xFFFF, Utilities::Binary());
    // The flag goes up last, so the bytes behind it may be compared only once it reads 1.
    ASSERT_TRUE(waitFor([&] { return object.flag() == 1; }));

    const Bytes expected = {0x01, 0x0E, 0x00, 0x00, 0x00,                    // full, length 14
                            0x34, 0x12, 0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD,  // first entry
                            0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};             // empty payload
    EXPECT_EQ(Bytes(object.bytes(), object.bytes() + expected.size()), expected);
    EXPECT_EQ(writer.getQueueSize(), 0);
}

TEST(SharedMemoryFormat, ReaderTakesTheDocumentedBytes)
{
    ShmObject object(64);
    SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), 64);
    // The entries take 11, 6 and 7 bytes, 24 together. An empty payload in the middle checks that
    // parsing moves on by the header alone, and the types cover both ends of the 16-bit range.
    const Bytes block = concat({entry(7, {'h', 'e', 'l', 'l', 'o'}), entry(0xFFFF, {}), entry(0, {0})});
    object.storeBlock(static_cast<std::uint32_t>(block.size()), block);

    Messages messages;
    messages.emplace_back(1, payload(1, 1));
    reader.read(messages);
    ASSERT_EQ(messages.size(), 4u);
    // Steps over the message that was in the list before, because reading appends.
    auto it = std::next(messages.begin());
    EXPECT_EQ(it->first, 7);
    EXPECT_EQ(it->second.toHexString(), "68656C6C6F");
    ++it;
    EXPECT_EQ(it->first, 0xFFFF);
    EXPECT_EQ(it->second.length(), 0u);
    ++it;
    EXPECT_EQ(it->first, 0);
    EXPECT_EQ(it->second.toHexString(), "00");
    EXPECT_EQ(object.flag(), 0);
}

// Blocks -----------------------------------------------------------------------------------

TEST(SharedMemoryBlocks, QueueIsCutIntoBlocksThatFit)
{
    struct Case
    {
        const char* what;
        std::size_t maxPerBlock;
        std::uint32_t regionSize;
        std::vector<std::size_t> payloads;
        std::vector<std::size_t> blocks;
    };
    // A block may use the region size minus 5. With 1000 bytes that leaves 995: nine entries of
    // 106 make 954, a tenth would make 1060. With 116 bytes it leaves 111: two entries of 56 make
    // 112, so the first goes alone, and the 16-byte entry is not pulled forward although it would
    // fit beside it. The second block then carries 56 + 16 = 72.
    const Case cases[] = {
        {"one message per block by default", 1, 1000, {10, 10, 10}, {1, 1, 1}},
        {"nine entries of 106 bytes fill 995", 10, 1000, std::vector<std::size_t>(20, 100), {9, 9, 2}},
        {"empty payload fills a region of 11", 1, 11, {0, 0}, {1, 1}},
        {"first message that does not fit ends the block", 5, 116, {50, 50, 10}, {1, 2}},
        {"entry exactly as large as the region", 3, 106, {95, 0}, {1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShmObject object(c.regionSize);
        // The reader attaches before anything is queued, because attaching later could wipe the
        // flag of a block already stored.
        SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), c.regionSize);
        SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), c.regionSize, kQueueingPause);
        // Cases with a limit of 1 leave the setter uncalled and so check the default as well.
        if (c.maxPerBlock != 1)
        {
            writer.setMaxWritingBlockCount(c.maxPerBlock);
        }
        for (std::size_t i = 0; i < c.payloads.size(); ++i)
        {
            // Type and fill byte both follow the index, so a lost, repeated or swapped message
            // shows up in the comparison below.
            writer.write(static_cast<std::uint16_t>(100 + i), payload(c.payloads[i], static_cast<unsigned char>(i)));
        }
        std::vector<std::size_t> blocks;
        const Messages messages = collect(reader, c.payloads.size(), &blocks);
        EXPECT_EQ(blocks, c.blocks);
        ASSERT_EQ(messages.size(), c.payloads.size());
        std::size_t i = 0;
        for (const auto& message : messages)
        {
            EXPECT_EQ(message.first, 100 + i);
            EXPECT_EQ(message.second, payload(c.payloads[i], static_cast<unsigned char>(i)));
            ++i;
        }
    }
}

TEST(SharedMemoryBlocks, MessageThatCanNeverFitIsRefusedAtWrite)
{
    struct Case
    {
        std::size_t payloadLength;
        bool accepted;
    };
    // A region of 100 bytes has 95 for the block: 6 header bytes and 89 payload bytes.
    const Case cases[] = {{89, true}, {90, false}, {1u << 20, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payloadLength);
        ShmObject object(100);
        SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), 100);
        SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), 100, kShortPause);
        if (c.accepted)
        {
            writer.write(1, payload(c.payloadLength, 0x5A));
        }
        else
        {
            // The refusal comes from the call itself and leaves the queue empty. An oversized
            // entry at the head of the queue could never be moved out and would hold up everything
            // behind it.
            EXPECT_THROW(writer.write(1, payload(c.payloadLength, 0x5A)), Poco::InvalidArgumentException);
            EXPECT_EQ(writer.getQueueSize(), 0);
        }
        // What follows still goes through.
        writer.write(2, payload(3, 0x33));
        const Messages messages = collect(reader, c.accepted ? 2 : 1);
        ASSERT_EQ(messages.size(), c.accepted ? 2u : 1u);
        EXPECT_EQ(messages.back().first, 2);
        if (c.accepted)
        {
            EXPECT_EQ(messages.front().second, payload(c.payloadLength, 0x5A));
        }
    }
}

TEST(SharedMemoryBlocks, ZeroMessagesPerBlockIsRefused)
{
    ShmObject object(64);
    SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), 64, kShortPause);
    // A value other than the default shows that the refused call keeps the previous limit instead
    // of resetting it.
    writer.setMaxWritingBlockCount(4);
    EXPECT_THROW(writer.setMaxWritingBlockCount(0), Poco::InvalidArgumentException);
    EXPECT_EQ(writer.getMaxWritingBlockCount(), 4u);
}

TEST(SharedMemoryBlocks, QueueLongerThanSixteenBitsIsStillDrained)
{
    // One more than a 16-bit counter can hold. The region has room for all the empty entries at 6
    // bytes each, so neither its size nor the limit splits the queue.
    constexpr std::size_t count = 65536;
    constexpr std::uint32_t size = static_cast<std::uint32_t>(5 + 6 * count);
    ShmObject object(size);
    SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), size, kQueueingPause);
    writer.setMaxWritingBlockCount(count);
    // The slot stays taken while the queue grows, so the whole queue makes one block.
    object.setFlag(1);
    for (std::size_t i = 0; i < count; ++i)
    {
        writer.write(static_cast<std::uint16_t>(i), Utilities::Binary());
    }
    // Zero is reported although 65536 messages wait, so this value cannot tell an empty queue from
    // a full multiple of 65536. The drain below proves that the writer does not go by it.
    EXPECT_EQ(writer.getQueueSize(), 0);  // the count modulo 65536

    SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), size);  // clears the flag
    std::vector<std::size_t> blocks;
    const Messages messages = collect(reader, count, &blocks);
    ASSERT_EQ(messages.size(), count);
    EXPECT_EQ(blocks, std::vector<std::size_t>{count});
    EXPECT_EQ(messages.back().first, 0xFFFF);
}

TEST(SharedMemoryBlocks, ConcurrentWritersLoseNothing)
{
    constexpr int threads = 4;
    constexpr int perThread = 300;
    constexpr std::uint32_t size = 4096;
    ShmObject object(size);
    SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), size);
    SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), size, kShortPause);
    writer.setMaxWritingBlockCount(64);

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back([&writer, t] {
            for (int i = 0; i < perThread; ++i)
            {
                // The sequence number is split high byte first, so 299 becomes 1 and 43, and is
                // put together the same way when checked.
                const unsigned char body[] = {static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
                writer.write(static_cast<std::uint16_t>(t), Utilities::Binary(body, 2));
            }
        });
    }
    // Reading starts while the workers may still be queueing, so both ends of the queue are in use
    // at once.
    const Messages messages = collect(reader, threads * perThread);
    for (auto& worker : workers)
    {
        // Joined before the first ASSERT, which returns from the test on failure; destroying a
        // joinable thread would end the whole process.
        worker.join();
    }
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const auto& message : messages)
    {
        // Must stop the test on failure, because the type is used as an index right after.
        ASSERT_LT(message.first, threads);
        const int sequence = (message.second[0] << 8) | message.second[1];
        // Only the order within a thread is fixed; the threads may interleave freely. The expected
        // number advances with each message, so a gap, a repeat or a swap breaks the comparison.
        EXPECT_EQ(sequence, next[message.first]++) << "thread " << message.first;
    }
}

// Damaged regions ----------------------------------------------------------------------------

TEST(SharedMemoryDamage, BadLengthsDropTheWholeBlock)
{
    constexpr std::uint32_t size = 64;  // 59 bytes for the block
    // Nine bytes, 6 of header and 3 of payload; the block lengths below build on that.
    const Bytes good = entry(9, {1, 2, 3});
    struct Case
    {
        const char* what;
        std::uint32_t blockLength;
        Bytes block;
    };
    // A declared payload of 4 needs 10 bytes where the block has 9. All ones plus the 6 header
    // bytes would wrap to 5 in 32 bits and seem to fit. The declared 40 ends at 9 + 6 + 40 = 55,
    // within the 59 of the region but past the 18 of the block, so the block length is the bound
    // that counts.
    const Case cases[] = {
        {"block one byte longer than the region", 60, good},
        {"block length all ones", 0xFFFFFFFF, good},
        {"entry header cut short", 3, good},
        {"payload one byte past the block", 9, entry(9, {1, 2, 3}, 4)},
        {"payload length all ones", 9, entry(9, {1, 2, 3}, 0xFFFFFFFF)},
        {"second payload past the block, inside the region", 18, concat({good, entry(8, {7, 7, 7}, 40)})},
        {"trailing bytes after a good entry", 11, concat({good, Bytes{0, 0}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShmObject object(size);
        SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), size);
        object.storeBlock(c.blockLength, c.block);

        Messages messages;
        messages.emplace_back(1, payload(2, 2));
        reader.read(messages);
        // Even where the first entry is valid, nothing of the block may reach the list, and the
        // earlier message stays.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front().first, 1);
        EXPECT_EQ(object.flag(), 0);

        // The slot is handed back and the next block is taken.
        object.storeBlock(static_cast<std::uint32_t>(good.size()), good);
        reader.read(messages);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages.back().first, 9);
        EXPECT_EQ(messages.back().second.toHexString(), "010203");
    }
}

TEST(SharedMemoryDamage, FlagOtherThanOneIsNotABlock)
{
    for (const unsigned char flag : {0, 2, 0xFF})
    {
        ShmObject object(64);
        SharedMemory reader(SharedMemory::AccessMode::Read, object.name(), 64);
        object.storeBlock(9, entry(9, {1, 2, 3}));
        // Overwrites the 1 that storing the block has just set, so a well-formed block lies behind
        // a flag that does not announce it.
        object.setFlag(flag);
        Messages messages;
        reader.read(messages);
        EXPECT_TRUE(messages.empty());
        // The reader must leave such a flag as it found it and not reset it to empty.
        EXPECT_EQ(object.flag(), flag);
    }
}

// Lifecycle ----------------------------------------------------------------------------------

TEST(SharedMemoryLifecycle, WriterDestroyedWhileSlotStaysFullStoresNothingMore)
{
    ShmObject object(64);
    {
        SharedMemory writer(SharedMemory::AccessMode::Write, object.name(), 64, kShortPause);
        writer.write(1, payload(3, 0x11));
        writer.write(2, payload(3, 0x22));
        ASSERT_TRUE(waitFor([&] { return object.flag() == 1; }));
        // Give the writer the chance to take the second message if it wrongly would.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Nobody reads here, so the first message keeps the slot and the second has to wait in the
        // queue.
        EXPECT_EQ(writer.getQueueSize(), 1);
    }
    // The writer is gone by now, and its destructor had to return although the slot never became
    // free. Flag, length and bytes still describe the first message, so the queued one was not
    // written over it.
    EXPECT_EQ(object.flag(), 1);
    const Bytes first = entry(1, {0x11, 0x11, 0x11});
    std::uint32_t length = 0;
    std::memcpy(&length, object.bytes() + 1, 4);
    EXPECT_EQ(length, first.size());
    EXPECT_EQ(Bytes(object.bytes() + 5, object.bytes() + 5 + first.size()), first);
}

} // namespace
} // namespace quilox
