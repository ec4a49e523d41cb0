#pragma once

// The library's state, shared by the files of the library and of the device opening.

#include "library/Brix3Context.h"
#include "library/Brix3Environment.h"
#include "library/Brix3Settings.h"
#include "library/CallbackDispatcher.h"
#include "transport/HotPlugWatcher.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Brix3 {

struct LibraryState
{
    // Recursive: FinalizeLibrary and LibraryDone run ReleaseLibrary under it.
    std::recursive_timed_mutex initLock;
    // Guards slots, known, contexts and the callbacks stored in contexts.
    std::mutex tableMutex;
    Brix3Environment env;
    Brix3Environment pendingEnv;
    Brix3Settings settings;
    unsigned refCount = 0;
    std::atomic<bool> initialised{false};
    std::atomic<bool> randomAllowed{false};
    std::array<SlotPtr, kModuleSlots> slots{};
    // Lower-cased paths of the tokens in the table.
    std::set<std::string> known;
    std::array<DeviceContext*, kContextSlots> contexts{};
    std::unique_ptr<HotPlugWatcher> watcher;
    std::unique_ptr<CallbackDispatcher> dispatcher;
    bool exitHandler = false;
};

LibraryState& state();
std::string lowered(const std::string& text);
// Ends the context's use of its module without talking to the token.
void closeLocal(DeviceContext* context);

} // namespace Brix3
