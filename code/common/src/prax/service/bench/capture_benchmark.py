"""Throughput of XANT-C's capture path against a bare NFQUEUE accept loop, both measured
with iperf3 in the same run over the same veth pair. Prints the ratio. Not a test.

Run inside the sandbox (it creates a network namespace and firewall rules):
  tests/sandbox/sandbox --net -- /usr/bin/python3 capture_benchmark.py XANT-C nfq_accept_loop [seconds]
"""
import json
import os
import signal
import subprocess
import sys
import time

XANT, ACCEPT_LOOP = sys.argv[1:3]
SECONDS = sys.argv[3] if len(sys.argv) > 3 else "5"
PEER_NS = "xantbench"
PEER = "10.98.0.2"
RULES = ["OUTPUT -o xb0 -j NFQUEUE --queue-num 0", "INPUT -i xb0 -j NFQUEUE --queue-num 0"]


def sh(*argv, ns=None, check=True):
    if ns:
        argv = ("ip", "netns", "exec", ns) + argv
    return subprocess.run(argv, check=check, capture_output=True, text=True)


def iperf():
    result = sh("iperf3", "-c", PEER, "-t", SECONDS, "-J")
    return json.loads(result.stdout)["end"]["sum_received"]["bits_per_second"]


def wait_for(predicate, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise SystemExit("capture did not start")


def reference():
    for rule in RULES:
        sh("iptables", "-A", *rule.split())
    loop = subprocess.Popen([ACCEPT_LOOP], stdout=subprocess.PIPE, text=True)
    try:
        if loop.stdout.readline().strip() != "bound":
            raise SystemExit("the reference loop could not bind queue 0")
        return iperf()
    finally:
        loop.send_signal(signal.SIGTERM)
        ping = sh("ping", "-c", "1", "-W", "1", PEER, check=False)  # wakes the loop's receive
        del ping
        loop.wait()
        loop.stdout.close()
        for rule in RULES:
            sh("iptables", "-D", *rule.split())


def service():
    os.makedirs("/etc/xant", exist_ok=True)
    with open("/etc/xant/netfilter.template", "w") as template:
        template.write("".join("iptables -A %s\n" % rule for rule in RULES))
    os.chmod("/etc/xant/netfilter.template", 0o644)
    with open("/etc/xant/client.ini", "w") as options:
        options.write("[XANT]\nCPUCore = %d\n" % min(4, os.cpu_count() or 1))
    console = open("/tmp/xant-bench-console.txt", "w+")
    process = subprocess.Popen([XANT, "-r"], stdout=console, stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: "Press 'Ctrl + C'" in open(console.name).read())
        return iperf()
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait()
        console.close()


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        raise SystemExit("run inside tests/sandbox/sandbox --net")
    sh("ip", "netns", "add", PEER_NS)
    try:
        sh("ip", "link", "add", "xb0", "type", "veth", "peer", "name", "xb1", "netns", PEER_NS)
        sh("ip", "addr", "add", "10.98.0.1/24", "dev", "xb0")
        sh("ip", "link", "set", "xb0", "up")
        sh("ip", "addr", "add", PEER + "/24", "dev", "xb1", ns=PEER_NS)
        sh("ip", "link", "set", "xb1", "up", ns=PEER_NS)
        server = subprocess.Popen(["ip", "netns", "exec", PEER_NS, "iperf3", "-s"], stdout=subprocess.DEVNULL)
        time.sleep(0.5)
        try:
            bare = reference()
            xant = service()
        finally:
            server.kill()
            server.wait()
        print("bare NFQUEUE accept loop: %.0f Mbit/s" % (bare / 1e6))
        print("XANT-C capture path:      %.0f Mbit/s" % (xant / 1e6))
        print("ratio XANT-C / bare loop: %.3f" % (xant / bare))
    finally:
        sh("ip", "netns", "del", PEER_NS, check=False)


if __name__ == "__main__":
    main()
