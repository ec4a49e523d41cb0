#include "logs/FileMonitor.h"
#include "logs/LogFilter.h"
#include "packet/PacketFormat.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "TestScratchDirectory.h"

namespace {

class Scratch : public ::testing::Test {
protected:
    TestScratchDirectory scratch_{QUILOX_FILTER_TEST_SCRATCH};
    const std::string dir_ = scratch_.path();
    const std::string path_ = scratch_.file("log_filter.txt");
    // The whole text at once (written beside the file, then renamed over it), so a poll never
    // sees the file emptied before its new text is in.
    void write(const std::string& text) const {
        std::ofstream(path_ + ".new", std::ios::trunc) << text;
        boost::filesystem::rename(path_ + ".new", path_);
    }

};

// Waits up to thirty seconds for the condition.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

CPacketFormat packet(std::uint8_t protocol, std::uint16_t sourcePort, std::uint16_t destinationPort,
                     bool captured = true) {
    CPacketFormat p;
    p.linkType = ETH_TYPE_IPV4;
    p.captured = captured;
    p.ip.protocol = protocol;
    p.ip.srcAddr = inet_addr("192.0.2.1");
    p.ip.dstAddr = inet_addr("198.51.100.7");
    p.ip.srcPort = htons(sourcePort);
    p.ip.dstPort = htons(destinationPort);
    return p;
}

struct Recorder {
    void operator()(spdlog::level::level_enum level, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({level, text});
    }
    bool saw(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& line : lines) {
            if (line.second.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::mutex mutex;
    std::vector<std::pair<spdlog::level::level_enum, std::string>> lines;
};

using LogFilterFile = Scratch;

TEST_F(LogFilterFile, MissingFileGivesTheNineDefaultRows) {
    LogFilter filter(path_, 0);
    auto recorder = std::make_shared<Recorder>();
    filter.read(true);
    EXPECT_EQ(filter.size(), 9u);
    struct Case {
        std::uint8_t protocol;
        std::uint16_t source, destination;
        bool logged;
    };
    for (const Case& c : {Case{6, 792, 40000, true}, Case{6, 40000, 892, true}, Case{17, 893, 1, true},
                          Case{17, 1, 999, true}, Case{1, 0, 0, true}, Case{17, 5000, 53, false},
                          Case{6, 893, 80, false}, Case{17, 892, 80, false}}) {
        EXPECT_EQ(filter.find(packet(c.protocol, c.source, c.destination)), c.logged)
            << int(c.protocol) << " " << c.source << " " << c.destination;
    }
}

TEST_F(LogFilterFile, LinesOfTheFile) {
    write("LogFilter OUT 0 0 6 0 443 0\n"
          "   # logfilter in 0 0 17 0 53 0\n"
          "\n"
          "logfilter in 0 0 0 80 80 0 trailing words\n"
          "logfilter 0 0 0 17 3000000000 0 0\n"
          "logfilter 0 192.0.2.1 0.0.0.0 17 0 0 5\n"
          "logfilter sideways 0 0 6 0 0 0\n");
    Recorder recorder;
    LogFilter filter(path_, 0);
    filter.initLogFilter(std::ref(recorder));
    EXPECT_EQ(filter.size(), 3u);
    EXPECT_TRUE(recorder.saw("Log filter was changed and applied successfully [Count: 3]."));
    EXPECT_TRUE(recorder.saw("log filter [] was ignored: Invalid log format pattern. (line 3)"));
    EXPECT_TRUE(recorder.saw("(line 5)"));
    EXPECT_TRUE(recorder.saw("(line 7)"));

    EXPECT_TRUE(filter.find(packet(6, 50000, 443, false)));  // out, TCP to 443
    EXPECT_TRUE(filter.find(packet(17, 1, 2, true)));        // any captured packet: protocol 0 ignores ports
    EXPECT_FALSE(filter.find(packet(17, 1, 2, false)));
    auto user = packet(17, 1, 2, false);
    user.ip.userId = 5;
    EXPECT_TRUE(filter.find(user));
    user.linkType = ETH_TYPE_ARP;  // a user row never matches ARP
    EXPECT_FALSE(filter.find(user));
}

// One line against packets that differ from a matching one in a single field.
TEST(LogFilterLine, EachFieldOfALineAgainstPackets) {
    struct Case {
        const char* line;
        std::uint8_t protocol;
        std::uint16_t sourcePort, destinationPort;
        bool captured;
        const char* source;
        bool matched;
    };
    const Case cases[] = {
        {"logfilter 0 192.0.2.1 0 0 0 0 0", 6, 1, 2, true, "192.0.2.1", true},
        {"logfilter 0 192.0.2.1 0 0 0 0 0", 6, 1, 2, true, "192.0.2.2", false},
        {"logfilter 0 0 198.51.100.7 0 0 0 0", 17, 1, 2, false, "192.0.2.9", true},
        {"logfilter 0 0 198.51.100.8 0 0 0 0", 17, 1, 2, false, "192.0.2.1", false},
        {"logfilter 0 192.0.2.1.5 0 0 0 0 0", 17, 1, 2, false, "203.0.113.1", true},  // not an address: any
        {"logfilter 0 192.0.2.256 0 0 0 0 0", 17, 1, 2, false, "203.0.113.1", true},
        {"logfilter in 0 0 17 53 0 0", 17, 53, 9, true, "192.0.2.1", true},
        {"logfilter in 0 0 17 53 0 0", 17, 53, 9, false, "192.0.2.1", false},
        {"logfilter out 0 0 17 53 0 0", 17, 53, 9, true, "192.0.2.1", false},
        {"logfilter in 0 0 17 53 0 0", 17, 54, 9, true, "192.0.2.1", false},
        {"logfilter in 0 0 17 53 0 0", 6, 53, 9, true, "192.0.2.1", false},
        {"logfilter 0 0 0 6 0 65979 0", 6, 1, 443, true, "192.0.2.1", true},  // low 16 bits of the port
        {"logfilter 0 0 0 256 0 0 0", 0, 0, 0, true, "192.0.2.1", false},       // no protocol above 255
    };
    for (const Case& c : cases) {
        const LogFormatRec row{std::string(c.line)};
        CPacketFormat p = packet(c.protocol, c.sourcePort, c.destinationPort, c.captured);
        p.ip.srcAddr = inet_addr(c.source);
        EXPECT_EQ(row.isMatchedWithLogFilter(p), c.matched) << c.line << " / " << c.source;
    }
}

TEST_F(LogFilterFile, OnlyCommentsLogNothingAndAReloadKeepsTheTableWhenTheFileGoes) {
    write("# nothing\n  #\n");
    Recorder recorder;
    LogFilter filter(path_, 0);
    filter.initLogFilter(std::ref(recorder));
    EXPECT_TRUE(filter.empty());
    EXPECT_TRUE(recorder.saw("[Count: 0]"));
    EXPECT_FALSE(filter.find(packet(1, 0, 0)));

    write("logfilter 0 0 0 1 0 0 0\n");
    filter.read(false);
    EXPECT_TRUE(filter.find(packet(1, 0, 0)));
    boost::filesystem::remove(path_);
    filter.read(false);
    EXPECT_TRUE(recorder.saw("Failed to read log filter."));
    EXPECT_TRUE(filter.find(packet(1, 0, 0)));
}

TEST_F(LogFilterFile, ChangesApplyWhileWorkersAsk) {
    write("logfilter 0 0 0 1 0 0 0\n");
    Recorder recorder;
    LogFilter filter(path_, 5);
    filter.initLogFilter(std::ref(recorder));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const auto icmp = packet(1, 0, 0);
        while (!done.load()) (void)filter.find(icmp);
    });
    write("logfilter 0 0 0 6 0 443 0\nlogfilter 0 0 0 6 0 80 0\n");
    EXPECT_TRUE(eventually([&] { return filter.size() == 2; }));
    EXPECT_TRUE(filter.find(packet(6, 1, 80)));
    EXPECT_FALSE(filter.find(packet(1, 0, 0)));
    done = true;
    worker.join();
}

using FileMonitorTest = Scratch;

// Stands in for stat(2) and keeps what each look at the file saw: its size, or -1 when missing.
class Looks {
public:
    FileMonitor::StatusReader reader() {
        return [this](const char* path, struct stat* status) {
            const int result = ::stat(path, status);
            std::lock_guard<std::mutex> lock(mutex_);
            sizes_.push_back(result == 0 ? static_cast<long long>(status->st_size) : -1);
            changed_.notify_all();
            return result;
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_.size();
    }
    // Waits for a look after the first `after` ones that saw the size; the index of that look.
    std::size_t waitFor(long long size, std::size_t after) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t found = 0;
        const bool seen = changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            for (std::size_t i = after; i < sizes_.size(); ++i) {
                if (sizes_[i] == size) {
                    found = i;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(seen) << "no look saw size " << size;
        return found;
    }
    // Waits until the monitor looked more than `count` times: the poll of look `count - 1`,
    // callback included, is then over.
    void waitPast(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return sizes_.size() > count; }));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<long long> sizes_;
};

TEST_F(FileMonitorTest, ReportsChangesNotFirstSightsNorRemovals) {
    write("one");
    std::atomic<int> changes{0};
    std::atomic<int> errors{0};
    Looks looks;
    FileMonitor monitor(path_, 5, looks.reader());
    monitor.start([&] { ++changes; }, [&](const std::string&) { ++errors; });
    looks.waitPast(2);  // the baseline at start and the first poll
    EXPECT_EQ(changes.load(), 0);  // an existing file is a baseline

    write("two!");
    ASSERT_TRUE(eventually([&] { return changes.load() == 1; }));
    write("three");  // well within the same second
    ASSERT_TRUE(eventually([&] { return changes.load() == 2; }));

    boost::filesystem::remove(path_);
    const std::size_t missing = looks.waitFor(-1, looks.count());
    write("four");  // seen anew: a baseline again
    looks.waitPast(looks.waitFor(4, missing));
    EXPECT_EQ(changes.load(), 2);
    write("five!");
    ASSERT_TRUE(eventually([&] { return changes.load() == 3; }));
    EXPECT_EQ(errors.load(), 0);
}

TEST_F(FileMonitorTest, CallbackErrorsAreReportedAndPollingGoesOn) {
    write("a");
    std::atomic<int> changes{0};
    std::mutex mutex;
    std::vector<std::string> texts;
    Looks looks;
    FileMonitor monitor(path_, 5, looks.reader());
    monitor.start(
        [&] {
            if (++changes == 1) throw std::runtime_error("boom");
        },
        [&](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        });
    write("bb");
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !texts.empty();
    }));
    EXPECT_EQ(texts.front(), "Error on monitor '" + path_ + "': boom");
    looks.waitPast(looks.count());  // the error cleared the baseline: a later poll retakes it
    write("ccc");
    EXPECT_TRUE(eventually([&] { return changes.load() == 2; }));
}

TEST_F(FileMonitorTest, StopWaitsAndStartWhileRunningKeepsTheFirstCallbacks) {
    write("x");
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    FileMonitor monitor(path_, 60000);  // a long wait: stop must cut it short
    monitor.start([&] { ++first; }, {});
    monitor.start([&] { ++second; }, {});
    const auto begin = std::chrono::steady_clock::now();
    monitor.stop();
    monitor.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));

    FileMonitor quick(path_, 5);
    quick.start([&] { ++first; }, {});
    quick.start([&] { ++second; }, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write("xy");
    EXPECT_TRUE(eventually([&] { return first.load() == 1; }));
    EXPECT_EQ(second.load(), 0);
}

}  // namespace
