#!/usr/bin/python3
"""The client program against a test management server whose modern policies message asks for
far more records than a login may keep: 64 policies, each with 16 source and 16 destination
addresses and 16 source and 16 destination ports, so 65,536 records each and 4,194,304 in all.
In private mount and network namespaces, with grpcio stand-ins of the tunnel service and the
agent (mutual TLS with credentials made by credwright), the real quilox-client logs in on a
virtual token. The login goes on; the policies past the login's bound are refused one by one,
each with its reason in the log; the tunnel service gets the records of the policies that fit;
and the client's peak memory (VmHWM) stays within what that many records take.

While a login runs, the client's resident memory is watched: past a ceiling far above the
bound's size the client is killed, so a client without the bound fails the test instead of
taking the machine's memory.

    modern_policy_bound_test.py CLIENT PROVISION MAKE_CREDENTIALS CREDWRIGHT STUB_DIR ZELK_REFERENCE STANDINS_DIR
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLIENT, PROVISION, MAKE, CREDWRIGHT, STUBS, ZELK_PATH, STANDINS = sys.argv[1:8]
del sys.argv[1:8]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, STUBS)
sys.path.insert(0, STANDINS)

import management_server as ms  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
import standins  # noqa: E402

# The programs carry their own sanitizer runtime: do not hand them Python's.
ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
ZELK = ms.load_module("zelk_reference", ZELK_PATH)
ZONE_KEY = bytes(range(32))
USER_ID = 1234
PIN = "2468"
LOG = "/var/log/xant/quilox-client.log"
OPTIONS = "/etc/xant/client.ini"

PER_POLICY = 65536  # 16 * 16 * 16 * 16, the default bound of one policy exactly
PER_LOGIN = 131072  # the default bound of one login's modern policies
# What one kept record may cost the client at its peak: the split record, its message in the
# apply request and its share of the serialised request (about 1.7 KB; 2.8 KB in the sanitizer
# build, whose allocator pads and holds freed memory). A client that kept every record of the
# hostile message would need over thirty times the bound's size.
BYTES_PER_RECORD = 4096
# Resident memory at which the client is killed: well past the bound, well before the machine.
CEILING = 2 * 1024 * 1024 * 1024
# The stand-in takes the large request the records make (the tunnel service's default limit).
RECEIVE_LIMIT = 64 * 1024 * 1024


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for process %d" % (field, pid))


def download(modern):
    def configuration(m):
        return [
            (12, m.ClientOptionsMessage(enable_keep_alive=True), True, False, "empty"),
            (31, modern, False, True, "empty"),
            (25, m.SystemReadyMessage(user_name="alice"), True, False, "empty"),
            (26, None, False, False, None),
        ]
    return configuration


def setUpModule():
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", "2"], check=True, capture_output=True,
                   env=ENV)


class Login:
    """One login of the client program against the server with the given modern policies; the
    client's peak memory is read once the download is through."""

    def __init__(self, folder, modern, options=""):
        with open(OPTIONS, "w") as f:
            f.write("[KeepAlive]\nNATKeepAliveEnable=false\n" + options)
        if os.path.exists(LOG):
            os.remove(LOG)
        token = os.path.join(folder, "t%d.usf" % len(os.listdir(folder)))
        subprocess.run([PROVISION, token, PIN, "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID,
                        "prax-port=1999"], check=True, env=ENV)
        self.prax = standins.prax_c(options=[("grpc.max_receive_message_length", RECEIVE_LIMIT)]).start()
        self.prax.answer("getDriverType", prax_c_pb2.DriverTypeResponse(type=3))
        self.agent = standins.client_agent().start()
        self.events = []
        server = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, USER_ID, 7, report=self.events.append,
                                     configuration=download(modern))
        self.listener = ms.listen("127.0.0.1", 892)
        self.thread = threading.Thread(target=ms.serve_connections, args=(self.listener, server, 1, 120.0),
                                       daemon=True)
        self.thread.start()
        self.process = subprocess.Popen([CLIENT, "-t", token, "-z", "all", "-p", PIN], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, env=ENV)
        self.peak_rss = 0
        self.killed = False
        self.hwm = None
        try:
            self.watch()
        finally:
            self.close()

    def watch(self):
        """Until the download is through and its policies reached the tunnel service, or the
        client ended or passed the ceiling; then the peak memory while it still runs."""
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline and self.process.poll() is None:
            rss = status_kb(self.process.pid, "VmRSS") * 1024
            self.peak_rss = max(self.peak_rss, rss)
            if rss > CEILING:
                self.process.kill()
                self.killed = True
                return
            if "sent 26" in self.events and self.prax.calls("applyPolicies"):
                self.hwm = status_kb(self.process.pid, "VmHWM") * 1024
                return
            time.sleep(0.02)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.communicate()
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join(10)
        self.applied = [r for _, r in self.prax.calls("applyPolicies")]
        self.prax.stop()
        self.agent.stop()
        with open(LOG, errors="replace") if os.path.exists(LOG) else open(os.devnull) as f:
            self.log = f.read()

    def refused(self):
        """Per refused policy id, the reason the log gives."""
        return {int(m.group(1)): m.group(2) for m in
                re.finditer(r"Policy refused: Modern policy \[(\d+)\] splits into (.*?)\s*$", self.log, re.M)}

    def kept(self):
        [request] = self.applied
        records = {}
        for record in request.modern_policies.modern_policies:
            records[record.policy_id] = records.get(record.policy_id, 0) + 1
        return records


class ModernPolicyBoundTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="modern-policy-bound-")

    def login(self, modern, options=""):
        run = Login(self.dir, modern, options)
        self.assertFalse(run.killed, "the client passed %d MB during the login" % (CEILING >> 20))
        self.assertIsNotNone(run.hwm, "\n".join(run.events) + run.log)
        # The login went on to its end: the download acknowledged, the policies applied.
        self.assertIn("ack 31", run.events)
        self.assertIn("ack 25", run.events)
        return run

    def test_the_policies_past_the_logins_bound_are_refused_and_the_memory_stays_within_it(self):
        small = self.login(ms.hostile_modern_policies(messages_pb2, policies=1, addresses=1, ports=1))
        self.assertEqual({1: 1}, small.kept())

        run = self.login(ms.hostile_modern_policies(messages_pb2))
        # The first two policies fill the login's bound; each later one is refused with its reason.
        self.assertEqual({1: PER_POLICY, 2: PER_POLICY}, run.kept())
        self.assertEqual({n: "%d policies; the login would pass its bound of %d." % (PER_POLICY, PER_LOGIN)
                          for n in range(3, 65)}, run.refused())
        grown = run.hwm - small.hwm
        self.assertLess(grown, PER_LOGIN * BYTES_PER_RECORD,
                        "peak %d MB, %d MB above a one-record login" % (run.hwm >> 20, grown >> 20))

    def test_both_bounds_are_settings(self):
        # Policies of (addresses, ports) per list: 8 and 16 make 16,384 records, 8 and 8 make
        # 4,096, 1 and 1 one record.
        modern = messages_pb2.ModernPoliciesMessage()
        for number, (addresses, ports) in enumerate([(8, 16), (8, 8), (8, 8), (1, 1)], 1):
            policy = ms.hostile_modern_policies(messages_pb2, 1, addresses, ports).modern_policies[0]
            policy.policy_id = number
            modern.modern_policies.append(policy)
        run = self.login(modern, "[Policies]\nMaxRecordsPerModernPolicy=4096\nMaxRecordsPerLogin=8192\n")
        self.assertEqual({2: 4096, 3: 4096}, run.kept())
        self.assertEqual({1: "16384 policies, more than 4096.",
                          4: "1 policies; the login would pass its bound of 8192."}, run.refused())


if __name__ == "__main__":
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: needs root in the sandbox's network namespace")
        sys.exit(77)
    unittest.main(verbosity=2)
