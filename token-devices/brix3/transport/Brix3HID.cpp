/*
 * Finds tokens among the hidraw nodes and exchanges commands with them as fixed-size reports.
 * Opening a node checks its vendor and product and settles the report sizes from which the
 * fragment sizes follow. An exchange drains old input, picks a new transaction identifier, sends
 * the command in numbered fragments and collects the reports that carry the identifier. The
 * identifier lives in the port without a lock, so callers must run one exchange at a time per
 * port. cancel may come from another thread and wakes a waiting read through an eventfd.
 */
#include "transport/Brix3HID.h"
#include "transport/LittleEndian.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Brix3 {

namespace {

// Bounds the scan to hidraw0 to hidraw31; opening by number or name can go beyond it.
constexpr int kMaxNodes = 32;
constexpr int kDescriptorCap = 508;
constexpr unsigned char kVendorPrefix[] = {0x06, 0xFF, 0xFF, 0x09, 0xFF, 0xA1};
// 40 characters plus the terminating zero, which is not sent.
constexpr unsigned char kPattern[41] = "Brix3 execution state probe 0123456789AB";

// Wipes a buffer that carried command or answer bytes (PINs, keys, data) when it goes.
class Wiped
{
public:
    // Holds a reference, so it must be declared after its buffer: destruction runs in reverse
    // order, and the wipe then happens while the memory still exists. It covers the buffer's size
    // at that moment.
    explicit Wiped(std::vector<unsigned char>& buffer) : mBuffer(buffer) {}
    ~Wiped() { OPENSSL_cleanse(mBuffer.data(), mBuffer.size()); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    std::vector<unsigned char>& mBuffer;
};

// "<deviceDir>/hidraw", the start of every node path.
std::string nodePrefix(const std::string& deviceDir)
{
    // Both "/dev" and "/dev/" give "/dev/hidraw".
    return deviceDir + (deviceDir.empty() || deviceDir.back() != '/' ? "/" : "") + "hidraw";
}

bool isToken(HidrawSys& sys, int fd)
{
    HidrawInfo info;
    return sys.rawInfo(fd, info) == 0 && info.vendor == kBrix3Vendor && info.product == kBrix3Product;
}

std::string lowerTrimmed(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Drops blanks anywhere in the text, so " 80\n" from sysfs compares equal to "80".
        if (c != ' ' && c != '\n' && c != '\t') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Sets both lengths to 65 first, and each early return keeps that default. Writes must match
// outputLength exactly, and the room per fragment derives from it.
void chooseReportSizes(Brix3HID_Port& port)
{
    port.outputLength = 65;
    port.inputLength = 65;
    int size = 0;
    if (port.sys.descriptorSize(port.fd, size) < 0) {
        return;
    }
    size = std::min(size, kDescriptorCap);
    std::vector<unsigned char> descriptor;
    if (size < 6 || port.sys.descriptor(port.fd, size, descriptor) < 0 || descriptor.size() < 6
        || !std::equal(std::begin(kVendorPrefix), std::end(kVendorPrefix), descriptor.begin())) {
        return;
    }
    // sysfs prints the attribute in lower case.
    const std::string attributes = lowerTrimmed(port.sys.usbAttributes(port.path));
    if (attributes == "80") {
        port.outputLength = 64;
        port.inputLength = 65;
    } else {
        // Any other attribute text, an empty one included, leads to the large reports.
        port.outputLength = 128;
        port.inputLength = 129;
    }
}

std::uint32_t freshTransactionId()
{
    std::uint32_t id = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&id), sizeof id) != 1) {
        // Fall back to a different value than the last one; replies still carry it.
        id = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    }
    return id;
}

// Drops input reports queued before this command, so none of them answers it.
void drainInput(Brix3HID_Port& port)
{
    std::vector<unsigned char> report(port.inputLength);
    const Wiped wiped(report);
    for (;;) {
        // The zero timeout makes this a test and not a wait; a read without it could block on an
        // empty queue.
        pollfd fd{port.fd, POLLIN, 0};
        if (port.sys.poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
            return;
        }
        if (port.sys.read(port.fd, report.data(), report.size()) <= 0) {
            return;
        }
    }
}

// Waits for input or a cancel; 0 when readable, else an error number.
int awaitInput(Brix3HID_Port& port, int timeoutMs)
{
    // The deadline is fixed once, so interrupted polls do not lengthen the wait, and the steady
    // clock ignores changes of the system time. A negative timeout leaves wait at -1, which polls
    // without limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (port.cancelled) {
            return ECANCELED;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        // Without an eventfd the second entry is not passed to poll and its revents stays 0, so
        // the test below remains valid.
        pollfd fds[2] = {{port.fd, POLLIN, 0}, {port.wakeFd, POLLIN, 0}};
        const int ready = port.sys.poll(fds, port.wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Checked before timeout and data, so a cancel wins over a report that arrived at the same
        // moment.
        if (port.cancelled || (fds[1].revents & POLLIN) != 0) {
            return ECANCELED;
        }
        if (ready == 0) {
            return ETIMEDOUT;
        }
        // Hang-up and error count as readable, so that the following read reports the actual
        // failure.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            return 0;
        }
    }
}

} // namespace

// A failed eventfd shows as a negative wakeFd, which Brix3HID_OpenDeviceByIndex turns into
// kHidNoMemory.
Brix3HID_Port::Brix3HID_Port(HidrawSys& system, std::string nodePath)
    : sys(system), path(std::move(nodePath)), wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Brix3HID_Port::~Brix3HID_Port()
{
    if (fd >= 0) {
        sys.close(fd);
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

// The flag is set before the write, so a woken reader finds it. Nothing here clears the flag or
// empties the eventfd, so later waits on this port end with ECANCELED too.
void Brix3HID_Port::cancel()
{
    cancelled = true;
    if (wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

const unsigned char* executionStatePattern()
{
    return kPattern;
}

// Accepts the prefix followed by one to three digits, so the number cannot overflow:
// "/dev/hidraw12" gives 12, while "/dev/hidraw" and "/dev/hidraw1234" give -1.
int Brix3HID_NodeNumber(const std::string& deviceDir, const std::string& path)
{
    const std::string prefix = nodePrefix(deviceDir);
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()
        || path.size() > prefix.size() + 3) {
        return -1;
    }
    int number = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') {
            return -1;
        }
        number = number * 10 + (path[i] - '0');
    }
    return number;
}

std::vector<std::string> Brix3HID_EnumModules(HidrawSys& sys, const std::string& deviceDir)
{
    std::vector<std::string> paths;
    for (int n = 0; n < kMaxNodes; ++n) {
        const std::string path = nodePrefix(deviceDir) + std::to_string(n);
        const int fd = sys.open(path, O_RDWR);
        // Numbers can have gaps and some nodes may refuse access, so a failed open does not end
        // the scan.
        if (fd < 0) {
            continue;
        }
        if (isToken(sys, fd)) {
            paths.push_back(path);
        }
        sys.close(fd);
    }
    return paths;
}

int Brix3HID_OpenDeviceByIndex(HidrawSys& sys, const std::string& deviceDir, int number, PortPtr& port)
{
    if (number < 0) {
        return kHidBadArgument;
    }
    const std::string path = nodePrefix(deviceDir) + std::to_string(number);
    auto fresh = std::make_shared<Brix3HID_Port>(sys, path);
    if (fresh->wakeFd < 0) {
        return kHidNoMemory;
    }
    // The old port is let go before the node is opened again. From here on a failure leaves port
    // null, whereas the two returns above leave it untouched.
    port.reset();
    fresh->fd = sys.open(path, O_RDWR);
    if (fresh->fd < 0) {
        return -1;
    }
    if (!isToken(sys, fresh->fd)) {
        // Dropping fresh closes the descriptor in its destructor.
        return kHidNotToken;
    }
    chooseReportSizes(*fresh);
    port = std::move(fresh);
    return kHidOk;
}

int Brix3HID_OpenDeviceByName(HidrawSys& sys, const std::string& deviceDir, const std::string& path,
                              PortPtr& port)
{
    const int number = Brix3HID_NodeNumber(deviceDir, path);
    if (number < 0) {
        return kHidBadArgument;
    }
    // Opens by the parsed number, so the path is rebuilt: a name ending in hidraw007 opens
    // hidraw7.
    return Brix3HID_OpenDeviceByIndex(sys, deviceDir, number, port);
}

int Brix3HID_ClosePort(PortPtr& port)
{
    if (!port) {
        return kHidBadArgument;
    }
    // Another thread may hold its own reference while it waits; cancel makes it return, and the
    // descriptor closes with the last reference.
    port->cancel();
    port.reset();
    return kHidOk;
}

// Compare the result with 1: a null port gives 260, which is also nonzero.
int Brix3HID_IsOpen(const Brix3HID_Port* port)
{
    if (port == nullptr) {
        return kHidNoPort;
    }
    return port->fd != -1 ? 1 : 0;
}

int Brix3HID_WriteToUsbDevice(Brix3HID_Port& port, const unsigned char* report, std::size_t length)
{
    if (length != port.outputLength || port.fd < 0) {
        return kHidNotOpen;
    }
    const ssize_t written = port.sys.write(port.fd, report, length);
    if (written < 0) {
        // A zero errno would read as success, so EIO replaces it.
        return errno != 0 ? errno : EIO;
    }
    return static_cast<std::size_t>(written) == length ? 0 : EIO;
}

// Appends payload to buffer until wanted bytes have been taken, passing over reports of other
// transactions. The timeout applies to each wait for a report, not to the whole call. With
// acceptNext, a report carrying the identifier plus one in bytes 4 to 7 is accepted as well.
int Brix3HID_ReadFromUsbDevice(Brix3HID_Port& port, std::vector<unsigned char>& buffer, std::size_t capacity,
                               std::size_t wanted, bool acceptNext, int timeoutMs)
{
    std::vector<unsigned char> report(port.inputLength);
    const Wiped wiped(report);
    std::size_t taken = 0;
    while (taken < wanted) {
        if (const int waited = awaitInput(port, timeoutMs); waited != 0) {
            return waited;
        }
        const ssize_t got = port.sys.read(port.fd, report.data(), report.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return EIO;
        }
        const auto length = static_cast<std::size_t>(got);
        if (length <= 3) {
            continue;
        }
        const bool ours = length >= 4 && getLe32(report.data()) == port.transactionId;
        // Only a report that holds bytes 4 to 7 can carry the next identifier.
        const bool next = acceptNext && length >= 8 && getLe32(report.data() + 4) == port.transactionId + 1;
        if (!ours && !next) {
            continue;
        }
        std::size_t count = std::min(length - 4, wanted - taken);
        if (next && !ours) {
            // The execution-state reply goes whole to position 1.
            if (buffer.size() < 1) {
                buffer.resize(1);
            }
            count = std::min(count, capacity > 1 ? capacity - 1 : 0);
            buffer.resize(std::max(buffer.size(), 1 + count));
            // Copied from the report's first byte, header included, so report byte i lands at
            // buffer index i + 1.
            std::copy_n(report.data(), count, buffer.begin() + 1);
        } else {
            count = std::min(count, capacity > buffer.size() ? capacity - buffer.size() : 0);
            buffer.insert(buffer.end(), report.data() + 4, report.data() + 4 + count);
        }
        // A matching report that adds nothing would leave taken unchanged, so the call ends here.
        if (count == 0) {
            return EMSGSIZE;
        }
        taken += count;
    }
    return 0;
}

int Brix3HID_SendBrixCommand(Brix3HID_Port& port, unsigned char command, const unsigned char* data,
                             std::size_t length)
{
    if (port.fd < 0) {
        return kHidNotOpen;
    }
    if (data == nullptr || length == 0) {
        return -1;
    }
    // Nine header bytes and the checksum take 10, which leaves 55 of a 65-byte report.
    const std::size_t room = port.outputLength - 10;
    // With room for 55, 40 bytes take one fragment, and 110 take three, the last with a chunk of
    // 0. The count has to fit the single byte report[3].
    const std::size_t count = length / room + 1;
    if (count > 255) {
        return kHidBadArgument;
    }
    // The probe goes out under the identifier plus one, the value Brix3HID_ReadFromUsbDevice looks
    // for when acceptNext is set.
    const std::uint32_t id = command == kCommandExecutionState ? port.transactionId + 1 : port.transactionId;
    std::vector<unsigned char> report(port.outputLength, 0);
    const Wiped wiped(report);
    std::size_t sent = 0;
    for (std::size_t fragment = 1; fragment <= count; ++fragment) {
        const std::size_t chunk = std::min(room, length - sent);
        report[0] = 0;
        report[1] = command;
        report[2] = static_cast<unsigned char>(fragment);
        report[3] = static_cast<unsigned char>(count);
        report[4] = static_cast<unsigned char>(chunk);
        putLe32(&report[5], id);
        std::copy_n(data + sent, chunk, report.begin() + 9);
        // The last byte is the sum of all bytes before it modulo 256, started at 1 for the probe
        // and at 0 otherwise.
        unsigned sum = command == kCommandExecutionState ? 1 : 0;
        for (std::size_t i = 0; i + 1 < report.size(); ++i) {
            sum += report[i];
        }
        report.back() = static_cast<unsigned char>(sum);
        if (const int error = Brix3HID_WriteToUsbDevice(port, report.data(), report.size()); error != 0) {
            return error;
        }
        sent += chunk;
    }
    return 0;
}

// On entry responseLength holds the capacity of response, and on success the answer's length. The
// answer starts with its own two-byte length, which decides how many more reports are read.
int Brix3HID_SendAPDU(Brix3HID_Port* port, const unsigned char* apdu, std::size_t length,
                      unsigned char* response, std::size_t* responseLength)
{
    if (port == nullptr || apdu == nullptr || length == 0 || response == nullptr || responseLength == nullptr) {
        return kHidBadArgument;
    }
    if (port->fd < 0) {
        return kHidNotOpen;
    }
    drainInput(*port);
    port->transactionId = freshTransactionId();
    if (const int error = Brix3HID_SendBrixCommand(*port, kCommandApdu, apdu, length); error != 0) {
        return error;
    }
    const std::size_t chunk = port->inputLength - 5;
    std::vector<unsigned char> stream;
    // Reserved whole, so no growth leaves a copy behind.
    stream.reserve(kAssemblyBytes);
    const Wiped wiped(stream);
    if (const int error = Brix3HID_ReadFromUsbDevice(*port, stream, kAssemblyBytes, std::min(chunk, kAssemblyBytes),
                                                     false, port->readTimeoutMs);
        error != 0) {
        return error;
    }
    if (stream.size() < 2) {
        return EPROTO;
    }
    // Low byte first: 02 01 announces 258 bytes.
    const std::size_t announced = stream[0] | static_cast<std::size_t>(stream[1]) << 8;
    // Checked before reading on, so an oversized length neither overruns a buffer nor makes wanted
    // reach 0 in the loop below.
    if (announced + 2 > kAssemblyBytes || announced > *responseLength) {
        return EMSGSIZE;
    }
    // With 65-byte reports chunk is 60. For 100 announced bytes the first read leaves 58 after the
    // prefix, a second brings 118, and the copy cuts off the excess.
    while (stream.size() - 2 < announced) {
        const std::size_t wanted = std::min(chunk, kAssemblyBytes - stream.size());
        if (const int error =
                Brix3HID_ReadFromUsbDevice(*port, stream, kAssemblyBytes, wanted, false, port->readTimeoutMs);
            error != 0) {
            return error;
        }
    }
    std::copy_n(stream.begin() + 2, announced, response);
    *responseLength = announced;
    return 0;
}

// Returns 0 when the token echoes part of the pattern, 1 for a reply that does not fit, and
// otherwise a transport error.
int Brix3HID_SendExecutionStateCommand(Brix3HID_Port& port)
{
    if (port.fd < 0) {
        return kHidNotOpen;
    }
    drainInput(port);
    port.transactionId = freshTransactionId();
    if (const int error = Brix3HID_SendBrixCommand(port, kCommandExecutionState, kPattern, 40); error != 0) {
        return error;
    }
    std::vector<unsigned char> reply;
    const std::size_t capacity = port.inputLength + 1;
    const int error =
        Brix3HID_ReadFromUsbDevice(port, reply, capacity, port.inputLength - 5, true, kProbeAllowanceMs);
    if (error == ETIMEDOUT) {
        return ETIMEDOUT;
    }
    if (error != 0) {
        return error == EMSGSIZE ? 1 : error;
    }
    // The comparison below reads up to index 23, hence the minimum of 24.
    if (reply.size() < 24 || reply[1] != 0) {
        return 1;
    }
    // Ten pattern bytes, from index 5 to 14, must come back at reply index 14, which is byte 13 of
    // the report.
    return std::equal(kPattern + 5, kPattern + 15, reply.begin() + 14) ? 0 : 1;
}

} // namespace Brix3
