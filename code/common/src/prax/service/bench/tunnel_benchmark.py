"""Throughput between two network namespaces joined by a veth pair, four ways in one run:
plain routing; the bare NFQUEUE accept loop (nfq_accept_loop.c, both queue directions on the
sending side); XANT-C on both sides, each the other's gateway through one advanced
direction-2 policy item (destination the peer's /32, outer source its own address, aes + sha1),
TCPMSS 1,356; and Debian's openvpn in user space on both sides (static key, AES-128-CBC,
SHA-1, UDP, tun). iperf3 TCP throughput and UDP packets per second at 1,300 bytes; each way is
measured once per round, rounds interleaved; the medians are printed, and the ratios of XANT-C
to the bare loop and to openvpn taken in each round, with their medians. Not a test.

Run inside the sandbox (it creates a network namespace, firewall rules and credentials):
  tests/sandbox/sandbox --net -- /usr/bin/python3 tunnel_benchmark.py XANT-C nfq_accept_loop \
      credwright make-credentials.sh python-stubs [seconds] [rounds]
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

XANT, ACCEPT_LOOP, CREDWRIGHT, MAKE_CREDENTIALS, STUBS = sys.argv[1:6]
SECONDS = sys.argv[6] if len(sys.argv) > 6 else "5"
ROUNDS = int(sys.argv[7]) if len(sys.argv) > 7 else 5
PEER_NS = "xanttun"
LOCAL, PEER = "10.96.0.1", "10.96.0.2"
VPN_LOCAL, VPN_PEER = "10.97.0.1", "10.97.0.2"
RULES = ["OUTPUT -o xt0 -j NFQUEUE --queue-num 0", "INPUT -i xt0 -j NFQUEUE --queue-num 0"]
PEER_RULES = [rule.replace("xt0", "xt1") for rule in RULES]
PEER_ROOT = "/tmp/xant-tunnel-peer"
OPTIONS = "[XANT]\nCPUCore = %d\nTCPMSS = 1356\n" % min(4, os.cpu_count() or 1)
SHA1_AES = 0x5005 << 16 | 0x1004
OPENVPN_KEY = "/tmp/openvpn-static.key"

APPLY = r"""
import socket, sys
sys.path.insert(0, sys.argv[1])
import grpc, prax_c_pb2, prax_c_pb2_grpc
etc, own, peer = sys.argv[2], sys.argv[3], sys.argv[4]
numeric = lambda a: int.from_bytes(socket.inet_aton(a), "big")
read = lambda p: open(p, "rb").read()
request = prax_c_pb2.PoliciesRequest()
item = request.advanced_policies.advanced_policies.add()
item.direction = 2
item.source_address_state = 0
item.destination_address_state = 2
item.destination_ip = numeric(peer)
item.destination_subnet_mask = 0xFFFFFFFF
item.action = %d
item.source_tunnel_address_state = 1
item.source_tunnel_ip = numeric(own)
item.destination_tunnel_address_state = 1
item.destination_tunnel_ip = numeric(peer)
item.tunnel_id = 0x2000
item.authentication_key = bytes(range(1, 21))
item.cryptography_key = bytes(range(101, 117))
credentials = grpc.ssl_channel_credentials(read(etc + "/ca.crt"), read(etc + "/prax_send.key"),
                                           read(etc + "/prax_send.crt"))
with grpc.secure_channel("127.0.0.1:1999", credentials) as link:
    for attempt in range(100):
        try:
            prax_c_pb2_grpc.PraxCStub(link).applyPolicies(request, timeout=5)
            break
        except grpc.RpcError:
            import time; time.sleep(0.2)
    else:
        raise SystemExit("applyPolicies failed")
""" % SHA1_AES


def sh(*argv, ns=None, check=True):
    if ns:
        argv = ("ip", "netns", "exec", ns) + argv
    return subprocess.run(argv, check=check, capture_output=True, text=True)


def iperf_json(*argv):
    # The server may still be closing the previous test ("busy"): try again shortly.
    for attempt in range(10):
        result = json.loads(sh("iperf3", *argv, "-J", check=False).stdout or "{}")
        if "error" not in result and "end" in result:
            return result["end"]
        time.sleep(0.5)
    raise SystemExit("iperf3 %s failed: %s" % (" ".join(argv), result.get("error", "no output")))


def iperf(target):
    """TCP bits per second received, UDP 1,300-byte packets per second received."""
    tcp = iperf_json("-c", target, "-t", SECONDS)["sum_received"]
    udp = iperf_json("-c", target, "-t", SECONDS, "-u", "-l", "1300", "-b", "0")["sum"]
    return tcp["bits_per_second"], (udp["packets"] - udp["lost_packets"]) / udp["seconds"]


def wait_for(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise SystemExit(what + " did not start")


def read(path):
    try:
        with open(path) as text:
            return text.read()
    except FileNotFoundError:
        return ""


def stop(processes):
    for process in processes:
        process.send_signal(signal.SIGTERM)
    for process in processes:
        process.wait()


def plain():
    return iperf(PEER)


def bare_loop():
    for rule in RULES:
        sh("iptables", "-A", *rule.split())
    loop = subprocess.Popen([ACCEPT_LOOP], stdout=subprocess.PIPE, text=True)
    try:
        if loop.stdout.readline().strip() != "bound":
            raise SystemExit("the reference loop could not bind queue 0")
        return iperf(PEER)
    finally:
        loop.send_signal(signal.SIGTERM)
        sh("ping", "-c", "1", "-W", "1", PEER, check=False)  # wakes the loop's receive
        loop.wait()
        loop.stdout.close()
        for rule in RULES:
            sh("iptables", "-D", *rule.split())


def prepare(etc, rules):
    with open(etc + "/netfilter.template", "w") as template:
        template.write("".join("iptables -A %s\n" % rule for rule in rules))
    os.chmod(etc + "/netfilter.template", 0o644)
    with open(etc + "/client.ini", "w") as options:
        options.write(OPTIONS)


def make_credentials():
    os.makedirs("/etc/xant", exist_ok=True)
    sh("bash", MAKE_CREDENTIALS, "--credwright", CREDWRIGHT, "--bits", "2048")
    shutil.rmtree(PEER_ROOT, ignore_errors=True)
    shutil.copytree("/etc/xant", PEER_ROOT + "/etc")
    for folder in ("log", "run"):
        os.makedirs(PEER_ROOT + "/" + folder)
    prepare("/etc/xant", RULES)
    prepare(PEER_ROOT + "/etc", PEER_RULES)


def tunnelled():
    console = open("/tmp/xant-tunnel-console.txt", "w+")
    peer_console = open("/tmp/xant-tunnel-peer-console.txt", "w+")
    local = subprocess.Popen([XANT, "-r"], stdout=console, stderr=subprocess.STDOUT)
    mounts = "mount --bind {0}/etc /etc/xant && mount --bind {0}/log /var/log/xant && " \
             "mount --bind {0}/run /var/run && exec {1} -r".format(PEER_ROOT, XANT)
    peer = subprocess.Popen(["ip", "netns", "exec", PEER_NS, "unshare", "-m", "--propagation", "private",
                             "sh", "-c", mounts], stdout=peer_console, stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: "Press 'Ctrl + C'" in read(console.name), "XANT-C")
        wait_for(lambda: "Press 'Ctrl + C'" in read(peer_console.name), "the peer's XANT-C")
        sh("/usr/bin/python3", "-c", APPLY, STUBS, "/etc/xant", LOCAL, PEER)
        sh("/usr/bin/python3", "-c", APPLY, STUBS, PEER_ROOT + "/etc", PEER, LOCAL, ns=PEER_NS)
        return iperf(PEER)
    finally:
        stop((local, peer))
        console.close()
        peer_console.close()


def openvpn_argv(local, remote, inner_local, inner_remote, log):
    return [OPENVPN, "--dev", "ovpn0", "--dev-type", "tun", "--disable-dco", "--proto", "udp",
            "--local", local, "--lport", "1194", "--remote", remote, "--rport", "1194",
            "--ifconfig", inner_local, inner_remote, "--secret", OPENVPN_KEY,
            "--cipher", "AES-128-CBC", "--auth", "SHA1", "--verb", "3", "--log", log]


def openvpn():
    log, peer_log = "/tmp/openvpn-local.log", "/tmp/openvpn-peer.log"
    for path in (log, peer_log):
        open(path, "w").close()
    # Their deprecation notes about static keys go to the logs, not to the figures.
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = subprocess.Popen(openvpn_argv(LOCAL, PEER, VPN_LOCAL, VPN_PEER, log), **quiet)
    peer = subprocess.Popen(["ip", "netns", "exec", PEER_NS] + openvpn_argv(PEER, LOCAL, VPN_PEER, VPN_LOCAL,
                                                                             peer_log), **quiet)
    try:
        done = "Initialization Sequence Completed"
        wait_for(lambda: done in read(log) and done in read(peer_log), "openvpn")
        wait_for(lambda: sh("ping", "-c", "1", "-W", "1", VPN_PEER, check=False).returncode == 0,
                 "the openvpn tunnel")
        return iperf(VPN_PEER)
    finally:
        stop((local, peer))


WAYS = [("plain routing", plain), ("bare NFQUEUE loop", bare_loop), ("XANT-C both sides", tunnelled),
        ("openvpn both sides", openvpn)]


def line(name, tcp, udp):
    return "%-20s TCP %7.0f Mbit/s   UDP 1300 %8.0f packets/s" % (name, tcp / 1e6, udp)


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        raise SystemExit("run inside tests/sandbox/sandbox --net")
    global OPENVPN
    OPENVPN = shutil.which("openvpn") or "/usr/sbin/openvpn"
    if not os.access(OPENVPN, os.X_OK):
        raise SystemExit("openvpn is missing (scripts/install-deps.sh installs it)")
    sh("ip", "netns", "add", PEER_NS)
    try:
        sh("ip", "link", "add", "xt0", "type", "veth", "peer", "name", "xt1", "netns", PEER_NS)
        sh("ip", "addr", "add", LOCAL + "/24", "dev", "xt0")
        sh("ip", "link", "set", "xt0", "up")
        sh("ip", "addr", "add", PEER + "/24", "dev", "xt1", ns=PEER_NS)
        sh("ip", "link", "set", "xt1", "up", ns=PEER_NS)
        sh("ip", "link", "set", "lo", "up", ns=PEER_NS)
        make_credentials()
        sh(OPENVPN, "--genkey", "secret", OPENVPN_KEY)
        server = subprocess.Popen(["ip", "netns", "exec", PEER_NS, "iperf3", "-s"], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        figures = {name: ([], []) for name, _ in WAYS}
        try:
            for round_number in range(1, ROUNDS + 1):
                for name, measure in WAYS:
                    tcp, udp = measure()
                    figures[name][0].append(tcp)
                    figures[name][1].append(udp)
                    print("round %d: %s" % (round_number, line(name, tcp, udp)), flush=True)
        finally:
            server.kill()
            server.wait()
        medians = {name: (statistics.median(tcp), statistics.median(udp)) for name, (tcp, udp) in figures.items()}
        print("medians of %d rounds of %s s each (nproc %d):" % (ROUNDS, SECONDS, os.cpu_count() or 0))
        for name, _ in WAYS:
            print("  " + line(name, *medians[name]))
        # Ratios are taken within each round (the same load on a shared machine), then the median.
        for reference, name in (("bare loop", "bare NFQUEUE loop"), ("openvpn", "openvpn both sides")):
            ratios = [[x / r for x, r in zip(figures["XANT-C both sides"][kind], figures[name][kind])]
                      for kind in (0, 1)]
            print("ratio XANT-C / %-9s TCP %.3f, UDP %.3f (median of the rounds' ratios; TCP %s, UDP %s)" % (
                reference + ":", statistics.median(ratios[0]), statistics.median(ratios[1]),
                " ".join("%.2f" % ratio for ratio in ratios[0]), " ".join("%.2f" % ratio for ratio in ratios[1])))
    finally:
        sh("ip", "netns", "del", PEER_NS, check=False)


if __name__ == "__main__":
    main()
