"""Throughput between two network namespaces joined by a veth pair, measured in one run:

- plain routing;
- the bare NFQUEUE accept loop (nfq_accept_loop.c, both queue directions on the sending side);
- XANT-C on both sides, each the other's gateway through one advanced direction-2 policy item
  (destination the peer's /32, outer source its own address, aes + sha1), TCPMSS 1,356: the
  reference of the XANT-C ways below;
- Debian's openvpn in user space on both sides (static key, AES-128-CBC, SHA-1, UDP, tun);
- the same XANT-C pair with compression on (`should_compress` on both items), once with
  iperf3's random payload (nothing shrinks: every packet of 200 bytes or more is tried and sent
  plain) and once with its repeating payload (compressible);
- how the cost grows with the policies installed on the sending side, the matching policy last
  and all its policies tunnelling (one SPI each in the bank):
  - simple: 1, 1,000 and 10,000 server access policies of one user (the client's view: the
    peer is its gateway, with one inbound and one outbound advanced item). Their entries go
    into the per-address maps, all under the client's address, so one list per map holds
    them all, the first match in list order winning;
  - advanced: 1, 1,000 and 10,000 direction-2 items (the one-item run is the reference
    above again, measured next to the others). Their entries go into the general lists, the
    first match in list order winning.
  The other policies name /32 hosts and /24 networks in turn, none holding the peer.

iperf3 TCP throughput and UDP packets per second at 1,300 bytes; each way is measured once per
round, rounds interleaved, every other round in reverse order, each ratio's two ways close
together. The medians are printed, then ratios taken within each round (the same load on a
shared machine) with their medians: XANT-C to the bare loop and to openvpn,
compression on to off, and each policy count to the one-policy run of its kind. Before a
XANT-C way's figures count, the status lines of both sides must show its entries and SPIs, and
the bytes on the veth must show whether the tunnel compressed. Not a test.

Run inside the sandbox (it creates a network namespace, firewall rules and credentials):
  tests/sandbox/sandbox --net -- /usr/bin/python3 tunnel_benchmark.py XANT-C nfq_accept_loop \
      credwright make-credentials.sh python-stubs [seconds] [rounds] [way,way,...]
The optional last argument measures only the ways whose names start with one of the words
(for example "XANT-C" or "bare,XANT-C 10000").
"""
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

XANT, ACCEPT_LOOP, CREDWRIGHT, MAKE_CREDENTIALS, STUBS = sys.argv[1:6]
SECONDS = sys.argv[6] if len(sys.argv) > 6 else "5"
ROUNDS = int(sys.argv[7]) if len(sys.argv) > 7 else 5
ONLY = [word.strip() for word in sys.argv[8].split(",")] if len(sys.argv) > 8 else []
sys.path.insert(0, STUBS)
import prax_c_pb2  # noqa: E402

PEER_NS = "xanttun"
LOCAL, PEER = "10.96.0.1", "10.96.0.2"
VPN_LOCAL, VPN_PEER = "10.97.0.1", "10.97.0.2"
RULES = ["OUTPUT -o xt0 -j NFQUEUE --queue-num 0", "INPUT -i xt0 -j NFQUEUE --queue-num 0"]
PEER_RULES = [rule.replace("xt0", "xt1") for rule in RULES]
PEER_ROOT = "/tmp/xant-tunnel-peer"
OPTIONS = """[XANT]
CPUCore = %d
TCPMSS = 1356
[Xant_Status_Log]
Level = info
FlushLevel = info
""" % min(4, os.cpu_count() or 1)
STATUS_LOG = "/var/log/xant/xant_status.log"
PEER_STATUS_LOG = PEER_ROOT + "/log/xant_status.log"
SHA1_AES = 0x5005 << 16 | 0x1004
OPENVPN_KEY = "/tmp/openvpn-static.key"
HASH_KEY, CIPHER_KEY = bytes(range(1, 21)), bytes(range(101, 117))
OUT_HASH_KEY, OUT_CIPHER_KEY = bytes(range(21, 41)), bytes(range(121, 137))
ADVANCED_SPI, OTHER_ADVANCED_SPI, SIMPLE_SPI = 0x2000, 0x100000, 0x200000

# Sends a serialised PoliciesRequest to the XANT-C of the namespace it runs in.
APPLY = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import grpc, prax_c_pb2, prax_c_pb2_grpc
etc, request_path = sys.argv[2], sys.argv[3]
read = lambda p: open(p, "rb").read()
request = prax_c_pb2.PoliciesRequest.FromString(read(request_path))
credentials = grpc.ssl_channel_credentials(read(etc + "/ca.crt"), read(etc + "/prax_send.key"),
                                           read(etc + "/prax_send.crt"))
options = [("grpc.max_send_message_length", 64 << 20)]
with grpc.secure_channel("127.0.0.1:1999", credentials, options) as link:
    for attempt in range(100):
        try:
            prax_c_pb2_grpc.PraxCStub(link).applyPolicies(request, timeout=300)
            break
        except grpc.RpcError as failure:
            if failure.code() != grpc.StatusCode.UNAVAILABLE:
                raise SystemExit("applyPolicies: %s %s" % (failure.code().name, failure.details()))
            time.sleep(0.2)
    else:
        raise SystemExit("applyPolicies failed")
"""


def sh(*argv, ns=None, check=True):
    if ns:
        argv = ("ip", "netns", "exec", ns) + argv
    return subprocess.run(argv, check=check, capture_output=True, text=True)


def numeric(address):
    return int.from_bytes(socket.inet_aton(address), "big")


def network_order(address):
    """The 32-bit value whose bytes in memory are the address in network order (the simple
    policies' fields)."""
    return int.from_bytes(socket.inet_aton(address), "little")


def other_network(k):
    """The k-th protected network that does not hold the peer: /32 hosts and /24 networks in turn."""
    j = k // 2
    if k % 2 == 0:
        return "10.200.%d.%d" % (j // 256, j % 256), "255.255.255.255"
    return "10.%d.%d.0" % (201 + j // 256, j % 256), "255.255.255.0"


def add_advanced(request, destination, mask, spi, own, gateway, compress=False):
    item = request.advanced_policies.advanced_policies.add()
    item.direction = 2
    item.source_address_state = 0  # the host's addresses
    item.destination_address_state = 2  # address and mask
    item.destination_ip = numeric(destination)
    item.destination_subnet_mask = numeric(mask)
    item.action = SHA1_AES
    item.source_tunnel_address_state = 1
    item.source_tunnel_ip = numeric(own)
    item.destination_tunnel_address_state = 1
    item.destination_tunnel_ip = numeric(gateway)
    item.tunnel_id = spi
    item.authentication_key = HASH_KEY
    item.cryptography_key = CIPHER_KEY
    item.should_compress = compress


def advanced_request(own, peer, count=1, compress=False):
    """`count` direction-2 items; the last one tunnels to the peer."""
    request = prax_c_pb2.PoliciesRequest()
    for k in range(count - 1):
        add_advanced(request, *other_network(k), OTHER_ADVANCED_SPI + k, own, peer)
    add_advanced(request, peer, "255.255.255.255", ADVANCED_SPI, own, peer, compress)
    return request


def simple_request(count):
    """The local side as a client with `count` server access policies through the peer; the
    last one protects the peer itself."""
    request = prax_c_pb2.PoliciesRequest()
    info = request.client_connection_info
    info.client_ip = network_order(LOCAL)
    info.connected_server_ip = info.received_server_ip = network_order(PEER)
    info.user_id = 7
    for k in range(count):
        network, mask = other_network(k) if k < count - 1 else (PEER, "255.255.255.255")
        policy = request.server_access_policies.server_access_policies.add()
        policy.server_ip = network_order(network)
        policy.server_subnet_mask = network_order(mask)
        policy.action_type = SHA1_AES
        policy.first_spi = SIMPLE_SPI + 2 * k
        policy.gateway_access_ip = network_order(PEER)
        policy.input_hash_key, policy.input_encryption_key = HASH_KEY, CIPHER_KEY
        policy.output_hash_key, policy.output_encryption_key = OUT_HASH_KEY, OUT_CIPHER_KEY
    return request


def gateway_request(count):
    """The peer as the gateway of the last of `count` simple policies: the client's datagrams
    in under its first SPI, the answers out under the next one."""
    request = prax_c_pb2.PoliciesRequest()
    spi = SIMPLE_SPI + 2 * (count - 1)
    inbound = request.advanced_policies.advanced_policies.add()
    inbound.direction = 0
    inbound.source_address_state = 2
    inbound.source_ip = numeric(LOCAL)
    inbound.source_subnet_mask = 0xFFFFFFFF
    inbound.destination_address_state = 0
    inbound.action = SHA1_AES
    inbound.tunnel_id = spi
    inbound.authentication_key, inbound.cryptography_key = HASH_KEY, CIPHER_KEY
    outbound = request.advanced_policies.advanced_policies.add()
    outbound.direction = 1
    outbound.source_address_state = 0
    outbound.destination_address_state = 2
    outbound.destination_ip = numeric(LOCAL)
    outbound.destination_subnet_mask = 0xFFFFFFFF
    outbound.action = SHA1_AES
    outbound.source_tunnel_address_state = outbound.destination_tunnel_address_state = 1
    outbound.source_tunnel_ip, outbound.destination_tunnel_ip = numeric(PEER), numeric(LOCAL)
    outbound.tunnel_id = spi + 1
    outbound.authentication_key, outbound.cryptography_key = OUT_HASH_KEY, OUT_CIPHER_KEY
    return request


def iperf_json(*argv):
    # The server may still be closing the previous test ("busy"): try again shortly.
    for attempt in range(10):
        result = json.loads(sh("iperf3", *argv, "-J", check=False).stdout or "{}")
        if "error" not in result and "end" in result:
            return result["end"]
        time.sleep(0.5)
    raise SystemExit("iperf3 %s failed: %s" % (" ".join(argv), result.get("error", "no output")))


def sent_bytes():
    """Bytes the veth has sent (this namespace's /proc/net/dev; /sys shows the machine's)."""
    for row in read("/proc/net/dev").splitlines():
        name, _, counters = row.partition(":")
        if name.strip() == "xt0":
            return int(counters.split()[8])
    raise SystemExit("xt0 is not in /proc/net/dev")


class Figures:
    """TCP bits per second received, UDP 1,300-byte packets per second received, and the
    bytes the veth sent per byte iperf3 sent over TCP."""

    def __init__(self, tcp, udp, wire):
        self.tcp, self.udp, self.wire = tcp, udp, wire


def iperf(target, *payload):
    before = sent_bytes()
    tcp = iperf_json("-c", target, "-t", SECONDS, *payload)
    wire = (sent_bytes() - before) / max(1, tcp["sum_sent"]["bytes"])
    udp = iperf_json("-c", target, "-t", SECONDS, "-u", "-l", "1300", "-b", "0", *payload)["sum"]
    return Figures(tcp["sum_received"]["bits_per_second"], (udp["packets"] - udp["lost_packets"]) / udp["seconds"],
                   wire)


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


def apply(request, etc, ns=None):
    with tempfile.NamedTemporaryFile(suffix=".policies", dir="/tmp", delete=False) as file:
        file.write(request.SerializeToString())
    try:
        result = sh("/usr/bin/python3", "-c", APPLY, STUBS, etc, file.name, ns=ns, check=False)
        if result.returncode != 0:
            raise SystemExit("applying %d bytes of policies failed: %s" % (os.path.getsize(file.name),
                                                                           result.stderr.strip()))
    finally:
        os.unlink(file.name)


def status(path, fields):
    """The named figures of the last status line of a log, or None before the first one."""
    lines = [line for line in read(path).splitlines() if "SPINUM:" in line]
    if not lines:
        return None
    return {name: int(re.search(name + r": *(\d+)", lines[-1]).group(1)) for name in fields}


def check_status(path, expected, who):
    """Waits for a status line (one every 10 s) that shows the expected figures."""
    deadline = time.monotonic() + 30
    while True:
        seen = status(path, expected)
        if seen == expected:
            return
        if time.monotonic() > deadline:
            raise SystemExit("%s's status shows %s, not %s: the policies are not in place" % (who, seen, expected))
        time.sleep(0.2)


def tunnelled(local_request, peer_request, local_status, peer_status, payload=()):
    for path in (STATUS_LOG, PEER_STATUS_LOG):
        if os.path.exists(path):
            os.unlink(path)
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
        apply(local_request, "/etc/xant")
        apply(peer_request, PEER_ROOT + "/etc", ns=PEER_NS)
        figures = iperf(PEER, *payload)
        check_status(STATUS_LOG, local_status, "XANT-C")
        check_status(PEER_STATUS_LOG, peer_status, "the peer's XANT-C")
        return figures
    finally:
        stop((local, peer))
        console.close()
        peer_console.close()


def general(count):
    """Status of a side with `count` direction-2 items: an outbound entry and its mirror each,
    the default forward entries and one SPI per mirror."""
    return {"SPINUM": count, "GIS": count + 1, "GOS": count + 1}


def advanced(count=1, compress=False, payload=()):
    def measure():
        figures = tunnelled(advanced_request(LOCAL, PEER, count, compress), advanced_request(PEER, LOCAL, 1, compress),
                            general(count), general(1), payload)
        # The tunnel adds its headers to every packet; only compression sends fewer bytes.
        if (figures.wire < 1) != (compress and bool(payload)):
            raise SystemExit("%.2f bytes on the veth per byte sent: the tunnel %s" % (
                figures.wire, "compressed random data" if figures.wire < 1 else "did not compress"))
        return figures
    return measure


def simple(count):
    def measure():
        # All four entries of each policy sit in one list under the client's address per map.
        local = {"SPINUM": count, "SIS": 1, "SOS": 1, "DIS": 1, "DOS": 1, "GIS": 1, "GOS": 1}
        return tunnelled(simple_request(count), gateway_request(count), local, {"SPINUM": 1, "GIS": 2, "GOS": 2})
    return measure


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


XANT_C = "XANT-C both sides"
WAYS = [("plain routing", plain), ("bare NFQUEUE loop", bare_loop), (XANT_C, advanced()),
        ("openvpn both sides", openvpn),
        ("XANT-C compressing random", advanced(compress=True)),
        ("XANT-C compressing repeating", advanced(compress=True, payload=("--repeating-payload",))),
        ("XANT-C 1 simple", simple(1)), ("XANT-C 1000 simple", simple(1000)),
        ("XANT-C 10000 simple", simple(10000)), ("XANT-C 1 advanced", advanced(1)),
        ("XANT-C 1000 advanced", advanced(1000)), ("XANT-C 10000 advanced", advanced(10000))]
# (label, measured way, reference way of the same round)
RATIOS = [("XANT-C / bare loop", XANT_C, "bare NFQUEUE loop"), ("XANT-C / openvpn", XANT_C, "openvpn both sides"),
          ("compressing random / off", "XANT-C compressing random", XANT_C),
          ("compressing repeating / off", "XANT-C compressing repeating", XANT_C),
          ("1000 simple / 1 simple", "XANT-C 1000 simple", "XANT-C 1 simple"),
          ("10000 simple / 1 simple", "XANT-C 10000 simple", "XANT-C 1 simple"),
          ("1000 advanced / 1", "XANT-C 1000 advanced", "XANT-C 1 advanced"),
          ("10000 advanced / 1", "XANT-C 10000 advanced", "XANT-C 1 advanced")]


def line(name, figures):
    return "%-29s TCP %7.0f Mbit/s   UDP 1300 %8.0f packets/s   veth/TCP bytes %.2f" % (
        name, figures.tcp / 1e6, figures.udp, figures.wire)


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        raise SystemExit("run inside tests/sandbox/sandbox --net")
    global OPENVPN
    OPENVPN = shutil.which("openvpn") or "/usr/sbin/openvpn"
    if not os.access(OPENVPN, os.X_OK):
        raise SystemExit("openvpn is missing (scripts/install-deps.sh installs it)")
    ways = [(name, measure) for name, measure in WAYS if not ONLY or any(name.startswith(w) for w in ONLY)]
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
        figures = {name: [] for name, _ in ways}
        load = os.getloadavg()[0]
        try:
            for round_number in range(1, ROUNDS + 1):
                # Every other round backwards, so that a load that rises or falls through a
                # round weighs on both sides of each ratio.
                for name, measure in (ways if round_number % 2 else reversed(ways)):
                    figures[name].append(measure())
                    print("round %d: %s" % (round_number, line(name, figures[name][-1])), flush=True)
        finally:
            server.kill()
            server.wait()
        print("medians of %d rounds of %s s each (nproc %d, load average %.1f at the start, %.1f at the end):" % (
            ROUNDS, SECONDS, os.cpu_count() or 0, load, os.getloadavg()[0]))
        for name, _ in ways:
            runs = figures[name]
            median = Figures(*(statistics.median(getattr(run, kind) for run in runs) for kind in ("tcp", "udp", "wire")))
            print("  " + line(name, median))
        for label, name, reference in RATIOS:
            if name not in figures or reference not in figures:
                continue
            ratios = [[getattr(x, kind) / getattr(r, kind) for x, r in zip(figures[name], figures[reference])]
                      for kind in ("tcp", "udp")]
            print("ratio %-28s TCP %.3f, UDP %.3f (median of the rounds' ratios; TCP %s, UDP %s)" % (
                label + ":", statistics.median(ratios[0]), statistics.median(ratios[1]),
                " ".join("%.2f" % ratio for ratio in ratios[0]), " ".join("%.2f" % ratio for ratio in ratios[1])))
    finally:
        sh("ip", "netns", "del", PEER_NS, check=False)


if __name__ == "__main__":
    main()
