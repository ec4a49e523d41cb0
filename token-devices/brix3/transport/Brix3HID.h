#pragma once

#include "status/Brix3Codes.h"
#include "transport/HidrawSys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brix3 {

constexpr unsigned kBrix3Vendor = 0xF6B5;
constexpr unsigned kBrix3Product = 0xBD60;
constexpr unsigned char kCommandApdu = 0xF0;
constexpr unsigned char kCommandExecutionState = 6;
// Bytes the response assembly holds: the 2-byte length and the response.
constexpr std::size_t kAssemblyBytes = 4096;
// Time the execution-state probe waits for each of its steps.
constexpr int kProbeAllowanceMs = 200;

// One open hidraw node of a token. Shared by the module slot and every command in flight,
// so a removal can close it while a reader still holds it.
struct Brix3HID_Port
{
    Brix3HID_Port(HidrawSys& sys, std::string path);
    ~Brix3HID_Port();
    Brix3HID_Port(const Brix3HID_Port&) = delete;
    Brix3HID_Port& operator=(const Brix3HID_Port&) = delete;

    // Wakes every blocked read of this port; they return ECANCELED from then on.
    void cancel();

    HidrawSys& sys;
    std::uint32_t outputLength = 65;
    std::uint32_t inputLength = 65;
    int fd = -1;
    // Drawn fresh for each command, so no reply of an earlier one can answer it.
    std::uint32_t transactionId = 0;
    std::string path;
    // eventfd written by cancel().
    int wakeFd = -1;
    std::atomic<bool> cancelled{false};
    // Deadline of one APDU read in milliseconds; -1 waits until the token answers.
    int readTimeoutMs = -1;
};

using PortPtr = std::shared_ptr<Brix3HID_Port>;

// Paths "<deviceDir>/hidraw<n>" (n 0 to 31) of the attached tokens, in ascending number.
std::vector<std::string> Brix3HID_EnumModules(HidrawSys& sys, const std::string& deviceDir);
// Number of a path "<deviceDir>/hidraw<n>", or -1.
int Brix3HID_NodeNumber(const std::string& deviceDir, const std::string& path);
// Opens "<deviceDir>/hidraw<number>" as `port` (an open one is closed and replaced): 0, -1 when
// the node cannot be opened, 257 for a negative number, 258 without memory, 259 when the node is
// no Brix3 token (the port is then cleared).
int Brix3HID_OpenDeviceByIndex(HidrawSys& sys, const std::string& deviceDir, int number, PortPtr& port);
// The same for a path "<deviceDir>/hidraw<n>"; 257 for a path of another form.
int Brix3HID_OpenDeviceByName(HidrawSys& sys, const std::string& deviceDir, const std::string& path,
                              PortPtr& port);
int Brix3HID_ClosePort(PortPtr& port);
int Brix3HID_IsOpen(const Brix3HID_Port* port);

int Brix3HID_WriteToUsbDevice(Brix3HID_Port& port, const unsigned char* report, std::size_t length);
// Takes input reports of this port's transaction until `wanted` payload bytes were added to
// `buffer`, whose size does not exceed `capacity`. 0 or an error number.
int Brix3HID_ReadFromUsbDevice(Brix3HID_Port& port, std::vector<unsigned char>& buffer, std::size_t capacity,
                               std::size_t wanted, bool acceptNext, int timeoutMs);
int Brix3HID_SendBrixCommand(Brix3HID_Port& port, unsigned char command, const unsigned char* data,
                             std::size_t length);
// One APDU and its response (data and status bytes), `*responseLength` holds the capacity.
// 0, 256, 257, 90 (EMSGSIZE) when the announced length does not fit, or an error number.
int Brix3HID_SendAPDU(Brix3HID_Port* port, const unsigned char* apdu, std::size_t length,
                      unsigned char* response, std::size_t* responseLength);
// 0 idle, 1 busy or no proper answer, 110 no answer in time, else an error number.
int Brix3HID_SendExecutionStateCommand(Brix3HID_Port& port);

// The 40 printable bytes the execution-state probe sends.
const unsigned char* executionStatePattern();

} // namespace Brix3
