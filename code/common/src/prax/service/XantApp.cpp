/*
 * Turns the command line into one run of the tunnel service. The calling thread blocks the stop
 * signals, starts the loggers, builds the parts of the packet path on its own stack and wires them
 * together, then leaves the service loop to a second thread and sleeps in sigwait. A stop signal
 * leads to signal_handler, the join of the service thread and the logger shutdown, in that order.
 * The service thread uses objects on this stack, so the function must not return before the join.
 */
#include "service/XantApp.h"

#include "packet/EthRequest.h"
#include "service/CPRAX_Main.h"
#include "service/ListsPolicyLookup.h"
#include "service/NetAdapterList.h"
#include "service/capture/NfqFilterDriver.h"
#include "service/capture/PacketPolicyLookup.h"
#include "service/capture/PacketQueue.h"
#include "service/capture/RequestPool.h"
#include "service/packetpath/TunnelPacketPath.h"
#include "service/packetpath/TunnelTables.h"
#include "service/settings/XantLogger.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace xant {
namespace {

const char* const kHelp =
    "Usage: XANT-C -r [-drv]\n"
    "\n"
    "The Quilox tunnel service: takes the host's IPv4 packets from netfilter queue 0,\n"
    "applies the policies the client hands over on 127.0.0.1:1999 (gRPC, mutual TLS)\n"
    "and carries protected traffic to the gateways.\n"
    "\n"
    "  -r         run the service until SIGINT or SIGTERM\n"
    "  -r -drv    the same, with driver type 1\n"
    "  --help     this text\n"
    "\n"
    "Files: /etc/xant/client.ini (section [XANT] and the Xant_*_Log sections),\n"
    "/etc/xant/netfilter.template (iptables rules; a regular root-owned file writable only\n"
    "by root), /var/run/quiloxup.sh and /var/run/quiloxdown.sh (made from the template),\n"
    "/etc/xant/HSPAD.txt and /etc/xant/GSPAD.txt (policy lines read at every start; without\n"
    "GSPAD.txt everything not covered by a policy is forwarded), /etc/xant/predefined_policy.key\n"
    "(32 hexadecimal digits, a root-only file: the key of the built-in entries shared with the\n"
    "gateways; without it they are not added), /etc/xant/modern_policy.ini (the stored system\n"
    "policies, encrypted under the password of the root-only /etc/xant/modern_policy.key, else\n"
    "the factory password), logs in /var/log/xant.\n"
    "With no argument the program exits at once.\n"
    "Exit status: 0 after a stop, with no argument or --help; 2 for any other first argument.\n";

}  // namespace

int runXant(int argc, char** argv, std::ostream& out, std::ostream& err) {
    if (argc < 2) {
        return 0;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        out << kHelp;
        return 0;
    }
    if (first != "-r") {
        // A command line the program cannot act on is a failure, reported on standard error.
        err << "Unknown Switch Usage\n";
        return 2;
    }
    // Only an exact "-drv" in second place counts; "-r -x" runs just like "-r".
    const bool drv = argc > 2 && std::strcmp(argv[2], "-drv") == 0;

    // Signals are taken by this thread alone; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait below needs both signals blocked: otherwise their default action would end the
    // process without a stop and a join. It also has to precede initLoggers, which starts the log
    // writer thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A logger failure does not prevent the run: later log calls find no logger under the missing
    // name and write nothing.
    try {
        XantLogger::instance().initLoggers(true);
    } catch (const std::exception& failure) {
        out << "Failed to initialize common logger: " << failure.what() << "\n" << std::flush;
    }
    XantLogger::logCommons(spdlog::level::info, drv ? "Driver type 1 selected" : "Driver type 3 selected");
    if (::geteuid() != 0) {
        XantLogger::reportProblem(err, "XANT-C runs as user id " + std::to_string(::geteuid()) + ", not as root.",
                                  "Start it as root: the capture queue, the firewall rules, the credentials in "
                                  "/etc/xant and the logs in /var/log/xant need root.");
    }

    RequestPool pool;
    ListsPolicyLookup policy;
    TunnelPacketPath processor;
    Network::IpAddress adapters(err);
    Event packetEvent(true);
    nfq_filter_driver driver(pool, policy, out, err);
    // The drop comes before the release, because a request given back to the pool may be reused
    // for another packet. The driver and the pool are captured by reference and are declared
    // before the queue, so they outlive it.
    PacketQueue queue(packetEvent, [&driver, &pool](_ETH_REQUEST* request) {
        driver.DropPacket(request);
        pool.release(request);
    });
    CPRAX_Main::Options options;
    options.err = &err;
    CPRAX_Main PRAX_Main(&driver, queue, packetEvent, pool, processor, adapters, out, options);
    // The processor and the policy lookup exist before PRAX_Main does, so they get their pointer
    // to it here, before the service thread starts.
    processor.attach(&PRAX_Main);
    policy.attach(&PRAX_Main);
    ServiceNavLog navLog;
    RouterPacketRouting routing;
    NavVirtualAddresses addresses(navLog);
    PRAX_Main.plugTunnelTables(&routing, &addresses);

    PRAX_Main_for_safe_quit = &PRAX_Main;
    std::thread serviceThread([&PRAX_Main] { PRAX_Main.run(); });
    int signal = 0;
    // A failed sigwait is simply repeated. signal_handler then runs as an ordinary call on this
    // thread, not in signal context.
    while (sigwait(&stopSignals, &signal) != 0 || (signal != SIGINT && signal != SIGTERM)) {
    }
    signal_handler(signal);
    serviceThread.join();
    XantLogger::instance().shutdown();
    out << "\nProgram terminated successfully.\n\tBye!\n" << std::flush;
    return 0;
}

}  // namespace xant
