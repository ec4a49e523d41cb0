#pragma once

#include "Brix3Sim.h"
#include "library/Brix3Library.h"
#include "operations/Brix3Api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace Brix3Test {

// The library initialised on simulated tokens, with a settings file and a lock folder of its own.
class LibraryFixture : public ::testing::Test
{
protected:
    explicit LibraryFixture(std::vector<std::string> tokens = {"0", "1:adminless"}, bool settings = true)
        : sim(tokens), sys(std::make_shared<SimHidrawSys>())
    {
        scratch = sim.dir() + "-lib";
        std::filesystem::create_directories(scratch + "/locks");
        if (settings) {
            std::ofstream(scratch + "/brix3.conf") << "HostIdentifier = QLXHOST1\nFactoryReference = FACTORY\n";
            ::chmod((scratch + "/brix3.conf").c_str(), 0600);
        }
    }

    void SetUp() override
    {
        Brix3::Brix3Environment env;
        env.sys = sys;
        env.deviceDir = sim.dir();
        env.lockDir = scratch + "/locks";
        env.settingsPath = scratch + "/brix3.conf";
        env.settingsOwner = ::geteuid();
        env.keepAlivePeriod = std::chrono::milliseconds(40);
        env.tokenLockWait = std::chrono::milliseconds(50);
        env.readTimeoutMs = readTimeoutMs;
        Brix3::SetEnvironment(env);
        ASSERT_EQ(Brix3::InitializeLibrary(nullptr), 0);
        ASSERT_EQ(Brix3::CreateHandle(&context), 0);
    }

    void TearDown() override
    {
        if (context != nullptr) {
            Brix3::ReleaseHandle(context);
        }
        while (Brix3::LibraryReferenceCount() > 0) {
            Brix3::FinalizeLibrary(nullptr);
        }
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    // APDUs the token received since the last call, in hex.
    std::vector<std::string> apdus(int node = 0) { return Simulator::entries(sim.log(node), "apdu"); }

    Simulator sim;
    std::shared_ptr<SimHidrawSys> sys;
    std::string scratch;
    Brix3::DeviceContext* context = nullptr;
    // Deadline of one answer; a fixture whose token works long on a command sets more.
    int readTimeoutMs = 3000;
};

} // namespace Brix3Test
