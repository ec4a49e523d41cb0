// The packet capture driver: takes packets from the kernel and gives them their verdicts.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

struct _ETH_REQUEST;
class PacketQueue;

// Why a driver could not be loaded, and what the user can do about it.
class FilterDriverError : public std::runtime_error {
public:
    FilterDriverError(const std::string& reason, std::string advice)
        : std::runtime_error(reason), advice_(std::move(advice)) {}
    const std::string& advice() const { return advice_; }

private:
    std::string advice_;
};

class FilterDriver {
public:
    virtual ~FilterDriver() = default;
    virtual void Dispose() {}
    // True when the driver can capture; a driver that cannot be loaded may throw
    // FilterDriverError instead.
    virtual bool Initialize() = 0;
    virtual bool Start();
    virtual void Stop() { started_ = false; }
    virtual std::string GetName() const = 0;
    virtual bool SendPacket(_ETH_REQUEST* request) = 0;
    virtual bool DropPacket(_ETH_REQUEST*) { return true; }
    virtual int GetNetworkLayer() const { return 0; }
    virtual int GetMTUDecrement() const { return 0; }
    virtual void SetMTUDecrement(int) {}
    virtual bool StartCaptureLoop() = 0;
    // Filters set in the driver itself; the firewall rules of the template do this job here.
    virtual void AddPktFilter() {}
    virtual void AddMacFilter() {}
    virtual void AddPacketFilter() {}
    void AddClientFilters() {}
    void AddMacAddressFilter() {}
    void AddServerFilters() {}
    void UpdateMTUDecrement() {}
    // Ends capture and waits for the capture thread.
    virtual void StopCaptureLoop() {}
    // Moves what the kernel holds for capture right now into the attached queue, without
    // waiting and without disturbing the order of capture; true when it moved something.
    // Lets a worker that emptied the queue fetch the next packets itself instead of waiting
    // for the capture thread. A driver without this reports false.
    virtual bool pollCapture() { return false; }
    // Packets the kernel dropped for the queue.
    virtual uint64_t KernelDrops() const { return 0; }
    // Packets too long for a request that no forward entry covered.
    virtual uint64_t OversizeDrops() const { return 0; }

    void attach(PacketQueue* queue) { queue_ = queue; }
    // Hands a captured request to the attached queue.
    void notify(_ETH_REQUEST* request);
    bool started() const { return started_; }
    bool initialized() const { return initialized_; }

protected:
    PacketQueue* queue_ = nullptr;
    std::atomic<bool> started_{false};
    std::atomic<bool> initialized_{false};
};
