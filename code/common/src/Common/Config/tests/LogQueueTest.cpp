#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "Config/Loggable.h"
#include "ScratchDirectory.h"
#include "Utilities/TextConversions.h"

using quilox::LogConfigs;
using quilox::Loggable;
namespace level = spdlog::level;

namespace
{
// A log file that is a pipe: the worker's writes stop while the test does not read, so the
// queue fills up behind it.
class PipeLog
{
public:
    explicit PipeLog(const std::string& path)
    {
        if (::mkfifo(path.c_str(), 0600) != 0)
        {
            throw std::runtime_error("cannot make a pipe");
        }
        // Opening without waiting for a writer, then reading with blocking calls.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 || ::fcntl(fd_, F_SETFL, 0) != 0)
        {
            throw std::runtime_error("cannot open the pipe");
        }
    }
    ~PipeLog() { ::close(fd_); }

    // Waits until the pipe holds so much that the next line cannot go in.
    bool waitUntilFull() const
    {
        const int capacity = ::fcntl(fd_, F_GETPIPE_SZ);
        for (int i = 0; i < 10000; ++i)
        {
            int pending = 0;
            if (::ioctl(fd_, FIONREAD, &pending) == 0 && pending > capacity - 4096)
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Everything written until the logger closes the file.
    std::string readToEnd() const
    {
        std::string content;
        char buffer[65536];
        for (ssize_t count; (count = ::read(fd_, buffer, sizeof(buffer))) != 0;)
        {
            if (count > 0)
            {
                content.append(buffer, static_cast<size_t>(count));
            }
            else if (errno != EINTR)
            {
                break;
            }
        }
        return content;
    }

private:
    int fd_ = -1;
};

std::string lineOf(int writer, int index)
{
    char text[64];
    std::snprintf(text, sizeof(text), "writer %d line %06d ", writer, index);
    return text + std::string(60, '.');
}

// Each writer's lines as the indexes found, in file order.
std::map<int, std::vector<int>> linesByWriter(const std::string& content)
{
    std::map<int, std::vector<int>> found;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);)
    {
        int writer = -1;
        int index = -1;
        if (std::sscanf(line.c_str(), "writer %d line %d ", &writer, &index) == 2)
        {
            found[writer].push_back(index);
        }
    }
    return found;
}

class LogQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inSandbox())
        {
            GTEST_SKIP() << "writes /var/log: runs only in the sandbox";
        }
        log_ = std::make_unique<PipeLog>(scratch_.file("pipe.log"));
        LogConfigs settings;
        settings.path = Utilities::from_utf8(scratch_.file("pipe.log"));
        settings.level = level::trace;
        settings.flushLevel = level::trace;
        settings.pattern = "%v";
        settings.queueSize = 4;
        loggable_.initializeLogger(settings);
    }
    void TearDown() override { Loggable::shutdown(); }

    // Starts writers that each write count lines, counting what they handed over.
    void startWriters(int writers, int count)
    {
        for (int w = 0; w < writers; ++w)
        {
            threads_.emplace_back([this, w, count] {
                for (int i = 0; i < count; ++i)
                {
                    Loggable::printLogInFile(level::info, lineOf(w, i));
                    ++written_;
                }
            });
        }
    }
    void joinWriters()
    {
        for (std::thread& thread : threads_)
        {
            thread.join();
        }
        threads_.clear();
    }

    ScratchDirectory scratch_;
    std::unique_ptr<PipeLog> log_;
    Loggable loggable_;
    std::vector<std::thread> threads_;
    std::atomic<int> written_{0};
};

TEST_F(LogQueueTest, FullQueueBlocksTheWriterAndLosesNoLine)
{
    const int count = 5000;
    startWriters(1, count);
    ASSERT_TRUE(log_->waitUntilFull());
    // The pipe holds some 700 lines and the queue 4: the writer waits for room.
    EXPECT_LT(written_.load(), count) << "lines were dropped instead of waiting";

    std::string content;
    std::thread reader([&] { content = log_->readToEnd(); });
    joinWriters();
    Loggable::shutdown();
    reader.join();

    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i)
    {
        expected[static_cast<size_t>(i)] = i;
    }
    EXPECT_EQ(linesByWriter(content)[0], expected);
}

TEST_F(LogQueueTest, ShutdownWhileWritersWaitEndsAndKeepsEveryAcceptedLine)
{
    const int writers = 3;
    const int count = 20000;
    startWriters(writers, count);
    ASSERT_TRUE(log_->waitUntilFull());

    std::string content;
    std::thread reader([&] { content = log_->readToEnd(); });
    // A hang here fails the test by its time limit.
    Loggable::shutdown();
    joinWriters();
    reader.join();

    // Lines written after the shutdown are dropped; what was accepted before is all there.
    const std::map<int, std::vector<int>> found = linesByWriter(content);
    for (int w = 0; w < writers; ++w)
    {
        SCOPED_TRACE(w);
        const auto it = found.find(w);
        ASSERT_NE(it, found.end());
        const std::vector<int>& indexes = it->second;
        for (size_t i = 0; i < indexes.size(); ++i)
        {
            ASSERT_EQ(indexes[i], static_cast<int>(i)) << "a line is missing or out of order";
        }
    }
    Loggable::printLogInFile(level::info, "after the end");
}
} // namespace
