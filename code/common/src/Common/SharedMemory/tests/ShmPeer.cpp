// Test peer for the Python checks.
//   write NAME SIZE MAX_PER_BLOCK PAUSE_MS: queues the "type:hex" lines of stdin, answers
//     "refused N" for each line the writer refuses, and ends once everything was taken.
//   read NAME SIZE COUNT: answers "ready" once attached, then prints "type:hex" for every
//     message read until COUNT arrived.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <Poco/Exception.h>

#include "SharedMemory/SharedMemory.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);
// Differs from 1 for a Poco exception and 2 for wrong usage, so the calling script can recognise a
// timeout.
constexpr int kTimedOut = 3;

int writeSide(const std::string& name, std::uint32_t size, std::size_t maxPerBlock, std::uint32_t pause)
{
    std::vector<std::pair<std::uint16_t, Utilities::Binary>> lines;
    std::string line;
    // All input is read before attaching, so a slow sender cannot stretch the queueing once the
    // writer thread runs.
    while (std::getline(std::cin, line))
    {
        const auto colon = line.find(':');
        lines.emplace_back(static_cast<std::uint16_t>(std::stoul(line.substr(0, colon))),
                           Utilities::Binary(line.substr(colon + 1)));
    }
    quilox::SharedMemory memory(quilox::SharedMemory::AccessMode::Write, name, size, pause);
    memory.setMaxWritingBlockCount(maxPerBlock);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        try
        {
            memory.write(lines[i].first, lines[i].second);
        }
        catch (const Poco::InvalidArgumentException&)
        {
            // The number is the zero-based index of the input line. A refusal does not end the
            // loop, so later lines are still queued.
            std::cout << "refused " << i << std::endl;
        }
    }
    const auto end = Clock::now() + kDeadline;
    // An empty queue is not enough, because the last block may still lie unread in the slot.
    while (memory.getQueueSize() != 0 || memory.isSharedMemoryFull())
    {
        if (Clock::now() > end)
        {
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

int readSide(const std::string& name, std::uint32_t size, std::size_t count)
{
    quilox::SharedMemory memory(quilox::SharedMemory::AccessMode::Read, name, size);
    // Announced only after attaching, which clears the flag: a block stored earlier would be lost.
    // The flush by endl lets a waiting script see it at once.
    std::cout << "ready" << std::endl;
    std::list<quilox::SharedMemory::Message> messages;
    const auto end = Clock::now() + kDeadline;
    while (messages.size() < count)
    {
        if (Clock::now() > end)
        {
            // Leaves the loop rather than the function, so the messages that did arrive are still
            // printed before the timeout is reported.
            break;
        }
        memory.read(messages);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const auto& message : messages)
    {
        std::cout << message.first << ':' << message.second.toHexString() << '\n';
    }
    std::cout.flush();
    // A final block can bring more than was asked for. The surplus is printed too, but the exit
    // code is then 3, as for too few.
    return messages.size() == count ? 0 : kTimedOut;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        // The count includes the mode word, so writing takes four values after it and reading
        // three.
        if (args.size() == 5 && args[0] == "write")
        {
            return writeSide(args[1], static_cast<std::uint32_t>(std::stoul(args[2])), std::stoul(args[3]),
                             static_cast<std::uint32_t>(std::stoul(args[4])));
        }
        if (args.size() == 4 && args[0] == "read")
        {
            return readSide(args[1], static_cast<std::uint32_t>(std::stoul(args[2])), std::stoul(args[3]));
        }
    }
    catch (const Poco::Exception& e)
    {
        std::cerr << e.displayText() << std::endl;
        return 1;
    }
    std::cerr << "usage: write NAME SIZE MAX_PER_BLOCK PAUSE_MS | read NAME SIZE COUNT" << std::endl;
    return 2;
}
