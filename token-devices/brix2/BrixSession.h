#pragma once

#include <memory>

#include "HidTransport.h"

struct BrixHID;

namespace Brix2 {

// One command's hold on the module: the cross-process lock and the open hidraw node.
class BrixSession
{
public:
    explicit BrixSession(BrixHID& object) : mObject(object) {}
    ~BrixSession();
    BrixSession(const BrixSession&) = delete;
    BrixSession& operator=(const BrixSession&) = delete;

    // Takes the lock and opens the module; 0 or the error (nothing is held then).
    int begin();
    // Closes the module and releases the lock; answers result, or the unlock error when
    // result is 0.
    int end(int result);

    HidTransport& transport() { return *mTransport; }

private:
    BrixHID& mObject;
    std::unique_ptr<HidTransport> mTransport;
    bool mActive = false;
};

// Opens a hidraw node and checks that it is a Brix2 module; the descriptor or -errno
// (-ENODEV for another device).
int openModuleNode(const Brix2Environment& environment, int number);

} // namespace Brix2
