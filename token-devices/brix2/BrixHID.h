#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Aes128.h"
#include "Brix2Environment.h"
#include "Brix2Settings.h"
#include "HotPlugWatcher.h"
#include "ModuleLock.h"
#include "brix2_hid_protocol.h"

// The protocol object behind the brix2_hid_protocol functions.
struct BrixHID
{
    explicit BrixHID(const Brix2::Brix2Environment& environment) : env(environment), lock(env) {}

    Brix2::Brix2Environment env;
    Brix2::Brix2Settings settings;
    // Descriptor of the module while a command holds it, else -1.
    int fd = -1;
    // hidraw number: -1 before opening, -2 after closing.
    int index = -1;
    Brix2::Block a{}, b{}, c{}, d{};
    int kvSlots = 0;
    int secondSlots = 0;
    bool userMemoryMode = false;

    Brix2::ModuleLock lock;
    std::atomic<bool> busy{false};

    // Callback fields, guarded by mutex.
    std::mutex mutex;
    BrixCallback callback = nullptr;
    void* callbackUser = nullptr;
    BrixAttachCallback attachCallback = nullptr;
    BrixCallbackWithID callbackWithId = nullptr;
    void* callbackWithIdUser = nullptr;
    BrixErrorHandler errorHandler = nullptr;
    std::atomic<int> threadError{0};
    std::atomic<int> watchedIndex{-1};
    std::unique_ptr<Brix2::HotPlugWatcher> watcher;

    void wipeKeys()
    {
        Brix2::wipe(a);
        Brix2::wipe(b);
        Brix2::wipe(c);
        Brix2::wipe(d);
    }
};
