/*
 * Captures IPv4 packets from netfilter queue 0 and returns a verdict for each request it is given
 * back. Initialize opens the queue and then installs the firewall rules; Start sets the started
 * flag and launches the capture thread. That thread, or a worker calling pollCapture, reads the
 * socket under one mutex, and the library calls back into onPacket, which copies the packet into a
 * pooled request and queues it. SendPacket and DropPacket later answer the kernel by packet id.
 * Dispose undoes everything in reverse: thread, rules, queue.
 */
#include "service/capture/NfqFilterDriver.h"

#include "packet/EthRequest.h"
#include "service/capture/OversizePacket.h"
#include "service/capture/QueueDrops.h"
#include "service/capture/RequestPool.h"
#include "service/settings/XantLogger.h"

#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libnetfilter_queue/libnetfilter_queue.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#ifndef SOL_NETLINK
#define SOL_NETLINK 270
#endif

namespace {

const char* const kScriptsAdvice =
    "Write the iptables rules that send the protected traffic to queue 0 into /etc/xant/netfilter.template "
    "(a regular file owned by root and writable only by root, in a /var/run root can write), then start XANT-C "
    "again; until then no traffic is captured.";

}  // namespace

nfq_filter_driver::nfq_filter_driver(RequestPool& pool, const PacketPolicyLookup& policy, std::ostream& console,
                                     std::ostream& errors)
    : nfq_filter_driver(pool, policy, console, errors, Paths()) {}

nfq_filter_driver::nfq_filter_driver(RequestPool& pool, const PacketPolicyLookup& policy, std::ostream& console,
                                     std::ostream& errors, Paths paths)
    : pool_(pool), policy_(policy), console_(console), errors_(errors), paths_(std::move(paths)),
      receiveBuffer_(new uint8_t[RECEIVE_SIZE]) {}

// Dispose may already have run; its steps check their own state, so repeating them does nothing
// more.
nfq_filter_driver::~nfq_filter_driver() {
    Dispose();
}

void nfq_filter_driver::fail(const std::string& text) {
    lastError_ = text;
    errors_ << text << '\n' << std::flush;
    XantLogger::logCommons(spdlog::level::err, text);
}

// A failure returns with whatever was opened so far still held; Initialize calls closeQueue to
// release it.
bool nfq_filter_driver::openQueue() {
    handle_ = nfq_open();
    if (handle_ == nullptr) {
        fail("error during nfq_open()");
        return false;
    }
    if (nfq_unbind_pf(handle_, AF_INET) < 0) {
        fail("error during nfq_unbind_pf()");
        return false;
    }
    if (nfq_bind_pf(handle_, AF_INET) < 0) {
        fail("error during nfq_bind_pf()");
        return false;
    }
    // `this` comes back as the last argument of the callback, which is how the static function
    // finds its driver.
    queueHandle_ = nfq_create_queue(handle_, 0, &nfq_filter_driver::packet_queued_callback, this);
    if (queueHandle_ == nullptr) {
        fail(std::string("error during nfq_create_queue(): ") + std::strerror(errno));
        return false;
    }
    // The copy range 0xffff covers the longest IPv4 packet, 65,535 bytes. RECEIVE_SIZE is 66,560,
    // which leaves 1,025 bytes for the netlink headers and attributes around it.
    if (nfq_set_mode(queueHandle_, NFQNL_COPY_PACKET, 0xffff) < 0) {
        fail("error during nfq_set_mode()");
        return false;
    }
    // Capture also works with the kernel's default length, so a failure here is only logged.
    if (nfq_set_queue_maxlen(queueHandle_, KERNEL_QUEUE_LENGTH) < 0) {
        XantLogger::logCommons(spdlog::level::warn, "error during nfq_set_queue_maxlen()");
    }
    socket_ = nfq_fd(handle_);
    // A burst must not end capture: the kernel drops (and counts) instead of failing receives.
    const int on = 1;
    if (::setsockopt(socket_, SOL_NETLINK, NETLINK_NO_ENOBUFS, &on, sizeof on) != 0) {
        XantLogger::logCommons(spdlog::level::warn, "Failed to set NETLINK_NO_ENOBUFS");
    }
    const int size = SOCKET_BUFFER;
    // SO_RCVBUFFORCE may exceed the system's receive buffer limit but needs CAP_NET_ADMIN; plain
    // SO_RCVBUF is capped at that limit.
    if (::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return true;
}

// The queue goes before the handle it was created on. The socket belongs to the handle and is
// closed by nfq_close, so only its number is forgotten here. The null checks allow a call after a
// partial open or a second call.
void nfq_filter_driver::closeQueue() {
    if (queueHandle_ != nullptr) {
        nfq_destroy_queue(queueHandle_);
        queueHandle_ = nullptr;
    }
    if (handle_ != nullptr) {
        nfq_close(handle_);
        handle_ = nullptr;
    }
    socket_ = -1;
}

// True does not mean that rules are in place: when the scripts cannot be made, the problem is
// reported and rulesInstalled_ stays false.
bool nfq_filter_driver::installRules(std::string& failure) {
    std::string why;
    // Rules a killed run left behind go first, so they never pile up.
    if (::access(paths_.downScript.c_str(), F_OK) == 0) {
        if (!run_script(paths_.downScript, why)) {
            XantLogger::logCommons(spdlog::level::warn, "Removing the rules of an earlier run: " + why);
        }
    }
    FirewallScripts scripts;
    if (generate_scripts(paths_.templateFile, paths_.upScript, paths_.downScript, scripts, console_, why) != 0) {
        XantLogger::reportProblem(errors_, "Can't generate required scripts! " + why, kScriptsAdvice);
        return true;
    }
    if (!run_script(paths_.upScript, why)) {
        failure = "Firewall up script failed: " + why;
        // The rules it did add go again: a driver that is not loaded captures nothing.
        std::string ignored;
        run_script(paths_.downScript, ignored);
        ::unlink(paths_.downScript.c_str());
        return false;
    }
    // Kept in memory so that removal matches what was installed, even if the template or the file
    // on disk changes.
    downScript_ = scripts.down;
    rulesInstalled_ = true;
    return true;
}

void nfq_filter_driver::remove_iptables_rules() {
    if (!rulesInstalled_) {
        return;
    }
    // Cleared before the script runs, so a later call does not delete rules a second time, even if
    // this attempt fails.
    rulesInstalled_ = false;
    std::string why;
    // The script made at start, whatever the template says now.
    if (!writeFirewallScript(paths_.downScript, downScript_, why) || !run_script(paths_.downScript, why)) {
        XantLogger::logCommons(spdlog::level::err, "Firewall down script failed: " + why);
    }
    ::unlink(paths_.downScript.c_str());
}

bool nfq_filter_driver::Initialize() {
    if (initialized_) {
        return true;
    }
    // The queue must exist before the rules do: the kernel normally drops packets that a rule
    // sends to a queue nobody listens on.
    if (!openQueue()) {
        closeQueue();
        throw FilterDriverError("Network Filter Driver: queue 0 could not be opened; no firewall rules installed",
                                "Run XANT-C as root, and stop any other program that holds netfilter queue 0 "
                                "(another XANT-C), then start it again.");
    }
    std::string failure;
    if (!installRules(failure)) {
        closeQueue();
        lastError_ = failure;
        throw FilterDriverError(failure + "; the rules it added were taken back and no traffic is captured",
                                "Correct the rule in /etc/xant/netfilter.template, then start XANT-C again.");
    }
    initialized_ = true;
    return true;
}

bool nfq_filter_driver::StartCaptureLoop() {
    if (!initialized_ || captureThread_.joinable()) {
        return false;
    }
    // Start sets started_ before calling this; with the flag still false the new thread would
    // leave its loop at once. The wake-up is cleared before the thread exists, because the loop
    // ends as soon as that descriptor is readable.
    running_ = started_.load();
    wakeup_.clear();
    captureThread_ = std::thread(&nfq_filter_driver::captureLoop, this);
    return true;
}

void nfq_filter_driver::captureLoop() {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wakeup_.fd(), POLLIN, 0}};
    while (running_) {
        // Waits without a timeout and without the read mutex, so a worker can poll the socket
        // meanwhile. If it empties the socket first, drainSocket simply finds nothing.
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // The wake-up is looked at before the socket, so a stop takes effect even under constant
        // traffic.
        if ((fds[1].revents & POLLIN) != 0 || !running_) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::lock_guard<std::mutex> reading(readMutex_);
            drainSocket();
        }
    }
    console_ << "\nExit capture thread" << std::flush;
}

// The flag falls before the wake-up, and both come before the join; without the wake-up an idle
// thread would stay in poll and the join would not return. Calling this with no thread running is
// allowed.
void nfq_filter_driver::StopCaptureLoop() {
    running_ = false;
    wakeup_.wake();
    if (captureThread_.joinable()) {
        captureThread_.join();
    }
}

std::size_t nfq_filter_driver::drainSocket() {
    std::size_t taken = 0;
    // What remains after 64 packets is not lost: poll reports the socket readable again at once.
    // Checking running_ between packets lets a stop interrupt a batch.
    while (taken < RECEIVE_BATCH && running_ && read_packet()) {
        ++taken;
    }
    return taken;
}

bool nfq_filter_driver::pollCapture() {
    if (!running_) {
        return false;
    }
    std::unique_lock<std::mutex> reading(readMutex_, std::try_to_lock);
    // Someone else is reading: what it reads reaches the queue.
    return reading.owns_lock() && drainSocket() > 0;
}

bool nfq_filter_driver::read_packet() {
    // MSG_DONTWAIT makes an empty socket end the batch instead of blocking while the read mutex is
    // held.
    const ssize_t got = ::recv(socket_, receiveBuffer_.get(), RECEIVE_SIZE, MSG_DONTWAIT);
    if (got <= 0) {
        return false;
    }
    // The callback runs inside this call, on the reading thread, and copies the payload, so the
    // buffer can be reused on return.
    return nfq_handle_packet(handle_, reinterpret_cast<char*>(receiveBuffer_.get()), static_cast<int>(got)) == 0;
}

int nfq_filter_driver::packet_queued_callback(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* self) {
    return static_cast<nfq_filter_driver*>(self)->onPacket(data);
}

// Runs with the read mutex held. A packet with an id is either handed on as a request, to be
// answered later, or gets its verdict here; unanswered packets keep occupying the kernel's queue.
int nfq_filter_driver::onPacket(nfq_data* data) {
    const nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
    if (header == nullptr) {
        return 0;
    }
    // Stored unconverted in the request; each verdict applies ntohl. On a little-endian machine id
    // 1 is held as 0x01000000 and becomes 1 again there.
    const uint32_t id = header->packet_id;  // network order
    unsigned char* payload = nullptr;
    const int length = nfq_get_payload(data, &payload);
    if (length > 0 && static_cast<std::size_t>(length) <= ETH_PACKET_AREA) {
        _ETH_REQUEST* request = pool_.acquire(0);
        // Without a free request no worker could answer for this packet, so it is dropped on the
        // spot.
        if (request == nullptr) {
            nfq_set_verdict(queueHandle_, ntohl(id), NF_DROP, 0, nullptr);
            return 0;
        }
        convert_to_praxpacket(payload, static_cast<std::size_t>(length), id, request);
        notify(request);
        return 0;
    }
    // Too long for a request: leaves unchanged only where a forward entry covers it.
    const bool accept =
        length > 0 && decideOversizePacket(payload, static_cast<std::size_t>(length), policy_) == OversizeVerdict::Accept;
    if (!accept) {
        ++oversizeDrops_;
    }
    nfq_set_verdict(queueHandle_, ntohl(id), accept ? NF_ACCEPT : NF_DROP, 0, nullptr);
    return 0;
}

// The length must not exceed ETH_PACKET_AREA, as onPacket checks; otherwise the subtraction in the
// last memset would wrap around. A 60-byte payload gives a frameLength of 74.
void nfq_filter_driver::convert_to_praxpacket(const uint8_t* payload, std::size_t length, uint32_t packetIdNetwork,
                                              _ETH_REQUEST* request) {
    _ETH_FRAME* frame = request->frame;
    std::memset(frame->reserved, 0, sizeof frame->reserved);
    frame->marker = ETH_MARKER_CAPTURED;
    frame->interfaceWord = 0;
    std::memset(frame->reserved2, 0, sizeof frame->reserved2);
    request->packetId = packetIdNetwork;
    std::memset(frame->frame, 0, ETH_HEADER_SIZE);
    // EtherType 0x0800 marks IPv4; the address fields before it stay zero.
    frame->frame[12] = 0x08;
    frame->frame[13] = 0x00;
    std::memcpy(frame->frame + ETH_HEADER_SIZE, payload, length);
    // Leave no bytes of an earlier packet behind the new one.
    std::memset(frame->frame + ETH_HEADER_SIZE + length, 0, ETH_PACKET_AREA - length);
    frame->frameLength = static_cast<uint32_t>(length + ETH_HEADER_SIZE);
}

bool nfq_filter_driver::SendPacket(_ETH_REQUEST* request) {
    if (request == nullptr || queueHandle_ == nullptr) {
        return false;
    }
    // Takes the link header off again: a frameLength of 74 sends 60 bytes, which replace the
    // kernel's copy of the packet. A frame no longer than the header gives 0 instead of wrapping
    // around.
    const uint32_t length = request->frame->frameLength > ETH_HEADER_SIZE
                                ? request->frame->frameLength - static_cast<uint32_t>(ETH_HEADER_SIZE)
                                : 0;
    return nfq_set_verdict(queueHandle_, ntohl(static_cast<uint32_t>(request->packetId)), NF_ACCEPT, length,
                           RequestPacket(request)) >= 0;
}

bool nfq_filter_driver::DropPacket(_ETH_REQUEST* request) {
    if (request == nullptr || queueHandle_ == nullptr) {
        return false;
    }
    return nfq_set_verdict(queueHandle_, ntohl(static_cast<uint32_t>(request->packetId)), NF_DROP, 0, nullptr) >= 0;
}

uint64_t nfq_filter_driver::KernelDrops() const {
    // Reads the counter of queue 0 only while the driver is initialized; otherwise reports 0.
    return initialized_ ? readQueueDrops(NFQUEUE_PROC_FILE, 0) : 0;
}

void nfq_filter_driver::Dispose() {
    // The thread must end before its socket is closed, and the rules must go before the queue, or
    // matching traffic would be sent to a queue without a listener.
    StopCaptureLoop();
    remove_iptables_rules();
    closeQueue();
    started_ = false;
    initialized_ = false;
}
