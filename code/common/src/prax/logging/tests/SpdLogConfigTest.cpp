#include "logging/SpdLogConfigFile.h"
#include "logging/SpdLogConfigure.h"

#include "logging/tests/LogFiles.h"

#include <gtest/gtest.h>
#include <spdlog/async.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

const std::string kOptionFile = "/etc/xant/client.ini";

void writeOptions(const std::string& text) {
    mkdir("/etc/xant", 0755);
    std::ofstream(kOptionFile) << text;
}

class SpdLogConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QUILOX_SANDBOX") == nullptr) {
            GTEST_SKIP() << "writes /etc/xant and /var/log/xant; runs only inside the sandbox";
        }
    }
};

TEST_F(SpdLogConfigTest, ASectionGivesItsSettingsAndMissingKeysTheirDefaults) {
    writeOptions("[Xant_Common_Log]\nPath = /var/log/xant/other.log\nSize = 2\nPurgeCount = 3\nQueueSize = 64\n"
                 "FlushInterval = 0\nPattern = %v\nLevel = warn\nFlushLevel = debug\nsyslogEnable = yes\n"
                 "[Xant_Status_Log]\nPath = /etc/passwd\nLevel = loud\n"
                 "[NetMonitor]\nSyslogEnable = true\nSyslogIPAdress = 127.0.0.1\nDestinationPort = 5514\n");
    const SpdLogConfigFile file(kOptionFile);
    ASSERT_TRUE(file.loaded());
    EXPECT_TRUE(file.syslogEnabled());
    const SpdLogConfig common = file.config("Xant_Common_Log", "common", "/var/log/xant/xant.log");
    EXPECT_EQ(common.name, "common");
    EXPECT_EQ(common.sinks.path, "/var/log/xant/other.log");
    EXPECT_EQ(common.sinks.size, 2u);
    EXPECT_EQ(common.sinks.purgeCount, 3u);
    EXPECT_EQ(common.queueSize, 64u);
    EXPECT_EQ(common.flushInterval, 0u);
    EXPECT_EQ(common.pattern, "%v");
    EXPECT_EQ(common.level, spdlog::level::warn);
    EXPECT_EQ(common.flushLevel, spdlog::level::debug);
    EXPECT_TRUE(common.syslogEnable);
    EXPECT_EQ(common.sinks.syslogAddress, "127.0.0.1");
    EXPECT_EQ(common.sinks.syslogPort, 5514);

    // A path outside the logs directory is not taken; an unknown level is "err".
    const SpdLogConfig status = file.config("Xant_Status_Log", "status", "/var/log/xant/xant_status.log");
    EXPECT_EQ(status.sinks.path, "/var/log/xant/xant_status.log");
    EXPECT_EQ(status.level, spdlog::level::err);
    const SpdLogConfig policies = file.config("Xant_Policies_Log", "policies", "/var/log/xant/xant_policies.log");
    EXPECT_EQ(policies.sinks.size, 50u);
    EXPECT_EQ(policies.sinks.purgeCount, 30u);
    EXPECT_EQ(policies.queueSize, 1024u);
    EXPECT_EQ(policies.flushInterval, 10u);
    EXPECT_EQ(policies.pattern, "[%Y.%m.%d-%T.%e|%L]: %v");
    EXPECT_EQ(policies.level, spdlog::level::err);
    EXPECT_EQ(policies.flushLevel, spdlog::level::err);
    EXPECT_FALSE(policies.syslogEnable);
    EXPECT_EQ(file.level("Xant_Status_Log", "Missing"), spdlog::level::err);

    std::remove(kOptionFile.c_str());
    const SpdLogConfigFile none(kOptionFile);
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.syslogEnabled());
    EXPECT_EQ(none.config("Xant_Common_Log", "common", "/var/log/xant/xant.log").sinks.path, "/var/log/xant/xant.log");
}

TEST_F(SpdLogConfigTest, ALoggerWritesItsFileWithItsPatternAndLevel) {
    spdlog::init_thread_pool(64, 1);
    SpdLogConfig config;
    config.name = "probe";
    config.sinks.path = "/var/log/xant/probe.log";
    config.pattern = "<%l> %v";
    config.level = spdlog::level::info;
    config.flushLevel = spdlog::level::info;
    config.syslogEnable = true;  // with syslog not allowed, only the file
    auto logger = SpdLogConfigure::addLogger(config, false);
    ASSERT_EQ(spdlog::get("probe"), logger);
    EXPECT_EQ(logger->sinks().size(), 1u);
    logger->debug("not written");
    logger->info("written");
    // A second logger of the same name replaces the first.
    config.sinks.path = "/var/log/xant/probe2.log";
    auto replacement = SpdLogConfigure::addLogger(config, false);
    EXPECT_EQ(spdlog::get("probe"), replacement);
    EXPECT_EQ(SpdLogConfigure::addSysLogger(config), nullptr) << "no receiver address";
    config.sinks.syslogAddress = "127.0.0.1";
    EXPECT_NE(SpdLogConfigure::addSysLogger(config), nullptr);
    EXPECT_EQ(SpdLogConfigure::addLogger(config, true)->sinks().size(), 2u);
    SpdLogConfigure::dropAllLoggers();
    EXPECT_EQ(spdlog::get("probe"), nullptr);
    logger.reset();
    replacement.reset();
    spdlog::shutdown();
    EXPECT_EQ(readAll("/var/log/xant/probe.log"), "<info> written\n");

    config.sinks.path = "/var/log/xant/probe.log/inside.log";  // a file stands where its folder would
    EXPECT_THROW(SpdLogConfigure::generateSink(config.sinks), std::runtime_error);
}

}  // namespace
