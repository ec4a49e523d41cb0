#include "LibraryFixture.h"

#include "device/CBrix.h"
#include "transport/HotPlugWatcher.h"

#include <condition_variable>
#include <mutex>

namespace {

using namespace Brix3;
using Brix3Test::LibraryFixture;

// Callback calls seen by a test, awaited with a deadline.
struct Calls
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> attached;
    std::vector<int> detached;

    bool await(const std::vector<int>& list, std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return list.size() >= count; });
    }
};

void* onAttach(_Brix3CallbackParams* params)
{
    auto* calls = static_cast<Calls*>(params->userData);
    std::lock_guard<std::mutex> guard(calls->mutex);
    calls->attached.push_back(params->moduleIndex);
    calls->changed.notify_all();
    return nullptr;
}

void* onDetach(_Brix3CallbackParams* params)
{
    auto* calls = static_cast<Calls*>(params->userData);
    std::lock_guard<std::mutex> guard(calls->mutex);
    calls->detached.push_back(params->moduleIndex);
    calls->changed.notify_all();
    return nullptr;
}

class Brix3HotPlug : public LibraryFixture
{
protected:
    Calls calls;

    void plug(int node) { sim.control({{"op", "plug"}, {"node", node}}); }
    void unplug(int node) { sim.control({{"op", "unplug"}, {"node", node}}); }

    // Waits until the table holds `count` modules.
    bool awaitCount(std::uint32_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::uint32_t now = 0;
        while (GetModuleCount(&now) == 0 && now != count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(Brix3HotPlug, RegistrationReportsEachAttachedTokenOnce)
{
    ASSERT_EQ(SetAttachCallback(onAttach, &calls, context), 0);
    ASSERT_TRUE(calls.await(calls.attached, 2));
    // A known path (in any case) and an unrelated node add nothing.
    AttachDetachNotification(sim.node(0), true);
    std::string upper = sim.node(1);
    upper.replace(upper.find("hidraw"), 6, "HIDRAW");
    AttachDetachNotification(upper, true);
    sim.control({{"op", "touch"}, {"name", "hidraw9"}});
    sim.control({{"op", "touch"}, {"name", "event3"}});
    // A burst of new tokens: each reported once.
    plug(4);
    plug(5);
    plug(6);
    ASSERT_TRUE(calls.await(calls.attached, 5));
    ASSERT_TRUE(awaitCount(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> guard(calls.mutex);
    EXPECT_EQ(calls.attached, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Brix3HotPlug, UnplugDetachesOnceAndClosesContexts)
{
    ASSERT_EQ(SetDetachCallback(onDetach, &calls, context), 0);
    DeviceContext* user = nullptr;
    ASSERT_EQ(CreateHandle(&user), 0);
    ASSERT_EQ(OpenDevice(0, 1, 0, nullptr, 0, 0, user, nullptr), 0);
    unplug(0);
    ASSERT_TRUE(calls.await(calls.detached, 1));
    ASSERT_TRUE(awaitCount(1));
    unsigned char buffer[8];
    EXPECT_EQ(ReadMemory(0, 0, buffer, sizeof buffer, user), kNotOpen);
    // Removing a node that is no longer in the table reports nothing.
    AttachDetachNotification(sim.node(0), false);
    sim.control({{"op", "touch"}, {"name", "hidraw12"}});
    std::filesystem::remove(sim.dir() + "/hidraw12");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> guard(calls.mutex);
        EXPECT_EQ(calls.detached, std::vector<int>{0});
    }
    ReleaseHandle(user);
}

TEST_F(Brix3HotPlug, NoCallbackAfterFinalize)
{
    ASSERT_EQ(SetAttachCallback(onAttach, &calls, context), 0);
    ASSERT_TRUE(calls.await(calls.attached, 2));
    ASSERT_EQ(ReleaseHandle(context), 0);
    context = nullptr;
    ASSERT_EQ(FinalizeLibrary(nullptr), 0);
    plug(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard<std::mutex> guard(calls.mutex);
    EXPECT_EQ(calls.attached.size(), 2u);
}

TEST_F(Brix3HotPlug, ObjectFaceKeepsTheLibraryAndClosesOnDestruction)
{
    {
        CBrix brix;
        ASSERT_EQ(brix.status(), 0);
        EXPECT_EQ(LibraryReferenceCount(), 2u);
        std::uint32_t count = 0;
        ASSERT_EQ(brix.GetModuleCount(&count), 0);
        EXPECT_EQ(count, 2u);
        const std::vector<unsigned char> key(32, 0x40);
        ASSERT_EQ(brix.OpenDevice(0, 1, 0, key.data(), key.size(), 0x44), 0);
        ASSERT_EQ(brix.LogIn(1, "pin1"), 0);
        const unsigned char secret[16] = {1, 2, 3};
        EXPECT_EQ(brix.Crypto()->SetKey(1, 2, secret, sizeof secret), 0);
        EXPECT_EQ(sim.control({{"op", "state"}})["channels"].size(), 2u);
    }
    EXPECT_EQ(sim.control({{"op", "state"}})["channels"].size(), 1u);
    EXPECT_EQ(LibraryReferenceCount(), 1u);
}

TEST(Brix3DeviceNotification, RegisteredWatcherReportsNodesUntilUnregistered)
{
    Brix3Test::Simulator sim({});
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> seen;
    std::unique_ptr<HotPlugWatcher> handle;
    ASSERT_EQ(Brix3HID_RegisterDeviceNotification(handle, sim.dir(),
                                                  [&](const std::string& path, bool attached) {
                                                      std::lock_guard<std::mutex> guard(mutex);
                                                      seen.emplace_back(path, attached);
                                                      changed.notify_all();
                                                  }),
              0);
    ASSERT_TRUE(handle && handle->running());
    sim.control({{"op", "plug"}, {"node", 2}});
    sim.control({{"op", "unplug"}, {"node", 2}});
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= 2; }));
        EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{sim.node(2), true}, {sim.node(2), false}}));
    }
    ASSERT_EQ(Brix3HID_UnregisterDeviceNotification(handle), 0);
    EXPECT_FALSE(handle);
    EXPECT_EQ(Brix3HID_UnregisterDeviceNotification(handle), kHidBadArgument);
    // The callbacks ended with the unregistration: a node made afterwards reports nothing.
    sim.control({{"op", "plug"}, {"node", 3}});
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(seen.size(), 2u);
    }
    EXPECT_EQ(Brix3HID_RegisterDeviceNotification(handle, sim.dir() + "/missing", [](const std::string&, bool) {}),
              ENOENT);
    EXPECT_FALSE(handle);
}

TEST(Brix3ObjectFace, FailedInitialisationAnswersEveryCall)
{
    Brix3Environment env;
    env.deviceDir = "/nonexistent-brix3-folder";
    SetEnvironment(env);
    CBrix brix;
    EXPECT_EQ(brix.status(), kInitEnumeration);
    EXPECT_EQ(brix.OpenDevice(0, 0, 0, nullptr, 0, 0), kInitEnumeration);
    EXPECT_EQ(brix.LogIn(3, "1234"), kInitEnumeration);
    EXPECT_EQ(brix.Crypto(), nullptr);
    EXPECT_STREQ(brix.GetErrorText(kInitEnumeration), "ERROR_INITIALIZATION_FAILED");
    _Version version;
    EXPECT_EQ(brix.GetLibVersion(&version), 0);
    EXPECT_EQ(LibraryReferenceCount(), 0u);
}

} // namespace
