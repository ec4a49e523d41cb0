#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Brix.h"
#include "BrixSimulator.h"
#include "SimulatedHidraw.h"

// A scratch folder per test with a device folder, a lock folder and the key settings, one
// simulated module at hidraw 1, and short waits.
class Brix2Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mScratch = std::filesystem::path(BRIX2_SIM_SCRATCH)
                   / (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
        std::filesystem::remove_all(mScratch);
        std::filesystem::create_directories(mScratch / "dev");
        std::filesystem::create_directories(mScratch / "locks");
        writeSettings(setup.derivation, userKey);

        sys = std::make_shared<BrixSim::SimulatedHidraw>((mScratch / "dev").string());
        module = std::make_shared<BrixSim::Module>(setup);
        sys->addModule(1, module);

        environment.sys = sys;
        environment.deviceDirectory = (mScratch / "dev").string() + "/";
        environment.lockDirectory = (mScratch / "locks").string();
        environment.settingsFile = (mScratch / "brix2.conf").string();
        environment.settingsOwner = ::getuid();
        environment.lockWait = std::chrono::milliseconds(3000);
        environment.replyTimeout = std::chrono::milliseconds(300);
        environment.commandPause = std::chrono::milliseconds(0);
    }

    void TearDown() override
    {
        sys.reset();
        module.reset();
        std::filesystem::remove_all(mScratch);
    }

    static std::string hex(const BrixSim::Key& key)
    {
        std::string text;
        char digits[3];
        for (auto byte : key) {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            text += digits;
        }
        return text;
    }

    void writeSettings(const BrixSim::Key& derivation, const BrixSim::Key& user)
    {
        const std::string path = (mScratch / "brix2.conf").string();
        std::ofstream(path) << "DerivationBlock = " << hex(derivation) << "\nUserMemoryKey = " << hex(user) << "\n";
        ::chmod(path.c_str(), 0600);
    }

    // Modules at hidraw 2 (serial ending 02) and 5 (AA BB CC DD EE 05) beside another HID node
    // at 3, and none at 1.
    void useModulesAtTwoAndFive()
    {
        sys->remove(1);
        BrixSim::ModuleSetup second = setup;
        second.serial = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x05};
        setup.serial[5] = 0x02;
        sys->addModule(2, std::make_shared<BrixSim::Module>(setup));
        sys->addOtherDevice(3);
        sys->addModule(5, std::make_shared<BrixSim::Module>(second));
    }

    std::unique_ptr<Brix> openBrix()
    {
        auto brix = std::make_unique<Brix>(1, environment);
        EXPECT_EQ(0, brix->OpenDevice(0));
        return brix;
    }

    static const unsigned char* bytes(const std::string& text)
    {
        return reinterpret_cast<const unsigned char*>(text.data());
    }
    static unsigned size(const std::string& text) { return static_cast<unsigned>(text.size()); }

    BrixSim::ModuleSetup setup;
    BrixSim::Key userKey = BrixSim::keyFrom("user-memory-key!");
    std::filesystem::path mScratch;
    std::shared_ptr<BrixSim::SimulatedHidraw> sys;
    std::shared_ptr<BrixSim::Module> module;
    Brix2::Brix2Environment environment;
};
