/*
 * Marks the driver started before its capture loop begins, and passes captured requests to the
 * attached queue.
 */
#include "service/capture/FilterDriver.h"

#include "service/capture/PacketQueue.h"

bool FilterDriver::Start() {
    started_ = true;
    return StartCaptureLoop();
}

void FilterDriver::notify(_ETH_REQUEST* request) {
    if (queue_ != nullptr) {
        queue_->addPacketToQueue(request);
    }
}
