#!/usr/bin/python3
"""The client core's login against the Python test management server on 127.0.0.1, in a
private network namespace: a whole symmetric login with the scripted configuration, then a
table of server misbehaviour and of the retry rules, each with the code, the notices and the
number of attempts the client makes.

    login_test.py LOGIN_DRIVER STUB_DIR ZELK_REFERENCE
"""

import hashlib
import hmac
import os
import socket
import struct
import subprocess
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import management_server as ms  # noqa: E402

DRIVER, STUBS, ZELK_PATH = sys.argv[1:4]
sys.path.insert(0, STUBS)
import messages_pb2  # noqa: E402

ZELK = ms.load_module("zelk_reference", ZELK_PATH)
ZONE_KEY = bytes(range(32))
USER_ID = 1234
# The driver is a program of its own: the sanitizer runtime preloaded for Python must not reach it.
DRIVER_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
INFO, ERROR = 2, 4


class Run:
    def __init__(self, lines, server):
        self.lines = lines
        self.server = server
        self.code = int(next(line.split()[1] for line in lines if line.startswith("errorCode ")))

    def count(self, text):
        return sum(1 for line in self.lines if line == text)

    def has(self, prefix):
        return any(line.startswith(prefix) for line in self.lines)

    def attempts(self, address="127.0.0.1"):
        return self.count("log %d Connecting to %s . . ." % (INFO, address))

    def disconnected(self):
        return self.count("disconnected 0")


def login(misbehave="none", *args, server_port=892, listen=True):
    events = []
    server = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, USER_ID, 7, misbehave, report=events.append)
    listener = ms.listen("127.0.0.1", server_port) if listen else None
    thread = None
    if listener is not None:
        thread = threading.Thread(target=ms.serve_connections, args=(listener, server, 8, 20.0), daemon=True)
        thread.start()
    try:
        argv = [DRIVER, "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID, "deadline-ms=1500",
                "wait-ms=10", "give-up-ms=20000"] + list(args)
        result = subprocess.run(argv, capture_output=True, text=True, timeout=60, env=DRIVER_ENV)
        if result.returncode != 0:
            raise AssertionError("driver failed: %s" % result.stderr)
    finally:
        if listener is not None:
            listener.shutdown(socket.SHUT_RDWR)
            listener.close()
            thread.join(10)
    return Run(result.stdout.splitlines(), server)


class LoginTest(unittest.TestCase):
    def test_whole_login_with_the_scripted_configuration(self):
        run = login("none", "tries=0")
        events = run.server.events
        self.assertEqual(0, run.code, run.lines)
        self.assertIn("client proof verified", events)
        self.assertIn("authenticated", events)
        # Every configuration message acknowledged as the protocol says, in order.
        acks = [e for e in events if e.startswith("ack ") or e.startswith("health response")]
        self.assertEqual(["ack 12", "health response 0", "ack 16", "ack 17", "ack 31", "ack 18", "ack 19", "ack 24",
                          "ack 25"], acks)
        self.assertNotIn("received 15 0B", events)
        self.assertNotIn("received 26 0B", events)
        self.assertIn("client %d version 6.10.1.42544 place Real" % USER_ID, events)

        handled = [line.split()[0] for line in run.lines if line.split()[0] in (
            "clientOptions", "healthCheck", "serverAccessPolicies", "gatewayPorts", "serverAccessPolicyKeys",
            "advancedPolicies", "modernPolicies", "sendPolicies", "neighbors", "dns", "scripts", "keepAliveUser",
            "notifyLogin")]
        self.assertEqual(["clientOptions", "healthCheck", "gatewayPorts", "serverAccessPolicies",
                          "serverAccessPolicyKeys", "advancedPolicies", "modernPolicies", "sendPolicies", "neighbors",
                          "dns", "scripts", "keepAliveUser", "notifyLogin"], handled)
        self.assertIn("gatewayPorts 1999", run.lines)  # the server's own tunnel port 999 is left out
        self.assertEqual(1, run.count("sendPolicies 0"))
        self.assertIn("prepareServices", run.lines)
        self.assertIn("connected 0 %d 127.0.0.1 127.0.0.1" % USER_ID, run.lines)
        self.assertIn("updateUserID %d" % USER_ID, run.lines)
        self.assertIn("alarm message back soon", run.lines)  # the bell is filtered out
        self.assertIn("alarm update A new update is now available. Please update your client to 6.10.1.42545 "
                      "version.", run.lines)
        self.assertIn("alarm expiration 2027-01-01", run.lines)
        self.assertIn("log %d You can stay connected for 2 hour(s) and 30 minutes." % INFO, run.lines)
        self.assertIn("log %d Connected to Quilox server version 6.10.1.42545. [IP: 127.0.0.1]" % INFO, run.lines)
        self.assertTrue(run.has('systemReady {"userName":"alice","personalName":"Alice"'), run.lines)
        self.assertEqual(0, run.disconnected())

    def test_keep_alive_authenticator_matches_the_servers_mac_key(self):
        run = login("none", "tries=0")
        line = next(line for line in run.lines if line.startswith("keepAliveUser "))
        self.assertIn("enabled=1", line)
        expected = hmac.new(run.server.keys.mac, struct.pack("<I", USER_ID), hashlib.sha256).digest()[:16]
        self.assertIn("hmac=" + expected.hex().upper(), line)

    def test_key_derivation_matches_the_server_on_random_nonces(self):
        # Each login draws fresh nonces on both sides; the server verifies the client's proof
        # with the keys it derives itself, and the client reads frames under the session key.
        for _ in range(3):
            run = login("none", "tries=0")
            self.assertEqual(0, run.code)
            self.assertIn("client proof verified", run.server.events)
            self.assertIn("ack 25", run.server.events)

    def test_server_misbehaviour(self):
        # misbehaviour, code, disconnected notices, attempts with one retry allowed
        cases = [
            ("wrong-nonce-echo", 256, 2, 1),
            ("wrong-user-id", 256, 2, 1),
            ("nonce-15", 256, 2, 1),
            ("nonce-17", 256, 2, 1),
            ("short-proof", 256, 2, 1),
            ("config-before-handshake", 293, 1, 1),
            ("unknown-before-handshake", 293, 1, 1),
            ("mfa-before-fourth", 293, 1, 1),
            ("second-fourth", 293, 1, 1),
            ("error", 2, 1, 2),
            ("truncated", 110, 1, 2),
            ("oversized", 0, 1, 2),
            ("wrong-session-key", 0, 1, 2),
            ("close-mid-frame", 110, 1, 2),
            ("silent", 110, 1, 2),
        ]
        for misbehave, code, disconnected, attempts in cases:
            with self.subTest(misbehave=misbehave):
                run = login(misbehave, "tries=1", "deadline-ms=700")
                self.assertEqual(code, run.code, run.lines)
                self.assertEqual(disconnected, run.disconnected(), run.lines)
                self.assertEqual(attempts, run.attempts(), run.lines)
                self.assertFalse(run.has("connected "), run.lines)
                self.assertFalse(run.has("keepAliveUser"), run.lines)
                if misbehave == "config-before-handshake":
                    self.assertFalse(run.has("clientOptions"), run.lines)
                if misbehave == "close-mid-frame":
                    # Policies were pushed before the cut: the retry removes them first.
                    self.assertEqual(1, run.count("removeUserPolicies 0"), run.lines)
                if misbehave == "error":
                    self.assertFalse(any("\x1b" in line for line in run.lines), run.lines)

    def test_unknown_type_after_the_handshake_is_acknowledged(self):
        run = login("unknown-type", "tries=0")
        self.assertEqual(0, run.code, run.lines)
        self.assertIn("received 50 0B", run.server.events)
        self.assertTrue(run.has("connected "))

    def test_retry_rules(self):
        # Nothing listens: each attempt is refused at once (code 111, retried).
        cases = [
            (["tries=0"], 1),
            (["tries=2"], 3),
            (["tries=-3"], 1),
        ]
        for args, attempts in cases:
            with self.subTest(args=args):
                run = login("none", *args, listen=False)
                self.assertEqual(111, run.code, run.lines)
                self.assertEqual(attempts, run.attempts(), run.lines)
                self.assertEqual(1, run.disconnected())
        run = login("none", "infinite=1", "give-up-ms=600", listen=False)
        self.assertGreater(run.attempts(), 3)
        self.assertEqual(0, run.disconnected())

    def test_zone_edge_cases(self):
        run = login("none", "servers=127.0.0.1/7/100/0", "tries=3", listen=False)
        self.assertTrue(any("Selected zone does not have any server." in l for l in run.lines), run.lines)
        self.assertEqual(0, run.attempts())
        self.assertEqual(1, run.disconnected())

        run = login("none", "used-server=127.0.0.1", "tries=1", listen=False)
        self.assertEqual(2, run.count("log %d You are already connected to 127.0.0.1." % ERROR), run.lines)
        self.assertEqual(0, run.attempts())

        # A host name that does not resolve: skipped with code -2, which is never retried.
        run = login("none", "servers=no-such-server.invalid/7/100/1", "tries=3", listen=False)
        self.assertEqual(4294967294, run.code, run.lines)
        self.assertEqual(0, run.attempts("no-such-server.invalid"))
        self.assertEqual(1, run.disconnected())

        # Sequential order: the inactive first server is skipped, the second is logged in to.
        run = login("none", "servers=127.0.0.2/5/0/0,127.0.0.1/7/0/1", "tries=0")
        self.assertEqual(0, run.code, run.lines)
        self.assertEqual(0, run.attempts("127.0.0.2"))

    def test_connect_time_out(self):
        # SYNs to this address are dropped, so the connect waits out its (injected) time-out.
        rule = ["OUTPUT", "-p", "tcp", "-d", "127.0.0.9", "--dport", "892", "-j", "DROP"]
        if subprocess.run(["iptables", "-A"] + rule, capture_output=True).returncode != 0:
            self.skipTest("iptables is not usable here")
        try:
            run = login("none", "servers=127.0.0.9/7/100/1", "connect-timeout-ms=300", "tries=1", listen=False)
        finally:
            subprocess.run(["iptables", "-D"] + rule, check=False)
        self.assertEqual(110, run.code, run.lines)
        self.assertEqual(2, run.count("log %d [110] Connecting to 127.0.0.9 timed out." % ERROR), run.lines)

if __name__ == "__main__":
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: needs root in the sandbox's network namespace")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
