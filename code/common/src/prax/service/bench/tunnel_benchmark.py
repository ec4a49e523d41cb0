"""Throughput through the tunnel: XANT-C on both sides of a veth pair, each the other's gateway
through one advanced direction-2 policy item (destination the peer's /32, outer source its own
address, aes + sha1), TCPMSS 1,356; iperf3 TCP and UDP at 1,300 bytes, printed as ratios to the
bare NFQUEUE accept loop measured in the same run. Not a test.

Run inside the sandbox (it creates a network namespace, firewall rules and credentials):
  tests/sandbox/sandbox --net -- /usr/bin/python3 tunnel_benchmark.py XANT-C nfq_accept_loop \
      credwright make-credentials.sh python-stubs [seconds]
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

XANT, ACCEPT_LOOP, CREDWRIGHT, MAKE_CREDENTIALS, STUBS = sys.argv[1:6]
SECONDS = sys.argv[6] if len(sys.argv) > 6 else "5"
PEER_NS = "xanttun"
LOCAL, PEER = "10.96.0.1", "10.96.0.2"
RULES = ["OUTPUT -o xt0 -j NFQUEUE --queue-num 0", "INPUT -i xt0 -j NFQUEUE --queue-num 0"]
PEER_RULES = [rule.replace("xt0", "xt1") for rule in RULES]
PEER_ROOT = "/tmp/xant-tunnel-peer"
OPTIONS = "[XANT]\nCPUCore = %d\nTCPMSS = 1356\n" % min(4, os.cpu_count() or 1)
SHA1_AES = 0x5005 << 16 | 0x1004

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


def iperf(udp):
    argv = ["iperf3", "-c", PEER, "-t", SECONDS, "-J"]
    if udp:
        argv += ["-u", "-l", "1300", "-b", "0"]
    result = json.loads(sh(*argv).stdout)["end"]
    return (result["sum"] if udp else result["sum_received"])["bits_per_second"]


def wait_for(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise SystemExit(what + " did not start")


def reference():
    for rule in RULES:
        sh("iptables", "-A", *rule.split())
    loop = subprocess.Popen([ACCEPT_LOOP], stdout=subprocess.PIPE, text=True)
    try:
        if loop.stdout.readline().strip() != "bound":
            raise SystemExit("the reference loop could not bind queue 0")
        return iperf(False), iperf(True)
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


def read(path):
    try:
        with open(path) as text:
            return text.read()
    except FileNotFoundError:
        return ""


def tunnelled():
    os.makedirs("/etc/xant", exist_ok=True)
    sh("bash", MAKE_CREDENTIALS, "--credwright", CREDWRIGHT, "--bits", "2048")
    shutil.rmtree(PEER_ROOT, ignore_errors=True)
    shutil.copytree("/etc/xant", PEER_ROOT + "/etc")
    for folder in ("log", "run"):
        os.makedirs(PEER_ROOT + "/" + folder)
    prepare("/etc/xant", RULES)
    prepare(PEER_ROOT + "/etc", PEER_RULES)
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
        return iperf(False), iperf(True)
    finally:
        for process in (local, peer):
            process.send_signal(signal.SIGTERM)
        for process in (local, peer):
            process.wait()
        console.close()
        peer_console.close()


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        raise SystemExit("run inside tests/sandbox/sandbox --net")
    sys.path.insert(0, STUBS)
    sh("ip", "netns", "add", PEER_NS)
    try:
        sh("ip", "link", "add", "xt0", "type", "veth", "peer", "name", "xt1", "netns", PEER_NS)
        sh("ip", "addr", "add", LOCAL + "/24", "dev", "xt0")
        sh("ip", "link", "set", "xt0", "up")
        sh("ip", "addr", "add", PEER + "/24", "dev", "xt1", ns=PEER_NS)
        sh("ip", "link", "set", "xt1", "up", ns=PEER_NS)
        sh("ip", "link", "set", "lo", "up", ns=PEER_NS)
        server = subprocess.Popen(["ip", "netns", "exec", PEER_NS, "iperf3", "-s"], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        try:
            bare_tcp, bare_udp = reference()
            tunnel_tcp, tunnel_udp = tunnelled()
        finally:
            server.kill()
            server.wait()
        print("bare NFQUEUE accept loop: TCP %.0f Mbit/s, UDP 1300 %.0f Mbit/s" % (bare_tcp / 1e6, bare_udp / 1e6))
        print("XANT-C tunnel both sides: TCP %.0f Mbit/s, UDP 1300 %.0f Mbit/s" % (tunnel_tcp / 1e6,
                                                                                     tunnel_udp / 1e6))
        print("ratio tunnel / bare loop: TCP %.3f, UDP %.3f" % (tunnel_tcp / bare_tcp, tunnel_udp / bare_udp))
    finally:
        sh("ip", "netns", "del", PEER_NS, check=False)


if __name__ == "__main__":
    main()
