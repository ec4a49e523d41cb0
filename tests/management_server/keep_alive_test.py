#!/usr/bin/python3
"""A login kept alive over UDP against the Python test management server on 127.0.0.1, in a
private network namespace: the server answers keep-alives on port 893, stops answering, orders
logouts, reports gateway activity and sends damaged datagrams; the client's seconds are
shortened so each case takes a fraction of a second.

    keep_alive_test.py LOGIN_DRIVER STUB_DIR ZELK_REFERENCE
"""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import management_server as ms  # noqa: E402

DRIVER, STUBS, ZELK_PATH = sys.argv[1:4]
sys.path.insert(0, STUBS)
import messages_pb2  # noqa: E402

ZELK = ms.load_module("zelk_reference", ZELK_PATH)
ZONE_KEY = bytes(range(32, 64))
USER_ID = 4321
ZONE = 1
DRIVER_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


# Periods are given in units of a test "second"; they are stretched so that a busy machine
# (the whole suite runs in parallel) cannot make an answer late on its own.
STRETCH = 4


def kept_alive(unit_ms, interval, timeout, wait_ms, **server_options):
    """One login, then keep-alive until the client reports a lost user or a logout, or wait_ms."""
    unit_ms *= STRETCH
    wait_ms *= STRETCH
    events = []
    login = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, USER_ID, 7, "none", report=events.append)
    udp = ms.KeepAliveServer(messages_pb2, login, report=events.append, **server_options)
    listener = ms.listen("127.0.0.1", 892)
    tcp = threading.Thread(target=ms.serve_connections, args=(listener, login, 1, 20.0), daemon=True)
    tcp.start()
    answering = threading.Thread(target=udp.serve, args=(time.monotonic() + 60,), daemon=True)
    answering.start()
    with tempfile.TemporaryDirectory() as folder:
        try:
            argv = [DRIVER, "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID, "zone=%d" % ZONE, "tries=0",
                    "give-up-ms=20000", "keep-alive-unit-ms=%d" % unit_ms, "keep-alive-interval=%d" % interval,
                    "keep-alive-timeout=%d" % timeout, "keep-alive-wait-ms=%d" % wait_ms,
                    "keep-alive-ini=" + os.path.join(folder, "client.ini")]
            result = subprocess.run(argv, capture_output=True, text=True, timeout=60, env=DRIVER_ENV)
        finally:
            listener.shutdown(socket.SHUT_RDWR)
            listener.close()
            tcp.join(10)
            udp.stop()
            answering.join(10)
            udp.close()
    if result.returncode != 0:
        raise AssertionError("driver failed: %s" % result.stderr)
    lines = result.stdout.splitlines()
    if "errorCode 0" not in lines:
        raise AssertionError("login failed: %s" % lines)
    return lines, udp


def reported(lines):
    return [line for line in lines if line.startswith(("keepAliveReconnect", "keepAliveLogout", "gatewayActivity "))]


def counts(lines):
    line = next(line for line in lines if line.startswith("keepAliveCounts "))
    return dict(part.split("=") for part in line.split()[1:])


class KeepAliveTest(unittest.TestCase):
    def test_an_answered_login_stays(self):
        lines, udp = kept_alive(50, 1, 10, 1000)
        self.assertEqual([], reported(lines))
        self.assertEqual(0, udp.invalid)
        self.assertGreaterEqual(udp.valid, 10)
        received = int(counts(lines)["received"])
        self.assertGreaterEqual(received, udp.answered - 1)
        self.assertLessEqual(received, udp.answered)

    def test_a_silent_server_loses_the_login_after_ceil_of_timeout_over_interval_sends(self):
        for interval, timeout, limit in ((1, 4, 4), (2, 5, 3)):
            with self.subTest(interval=interval, timeout=timeout):
                lines, udp = kept_alive(50, interval, timeout, 10000, answers=3)
                self.assertEqual(["keepAliveReconnect %d %d" % (ZONE, USER_ID)], reported(lines))
                self.assertEqual(3, udp.answered)
                self.assertEqual(limit, udp.valid - udp.answered)
                self.assertEqual(str(udp.valid), counts(lines)["sent"])

    def test_each_logout_reason_has_its_own_effect(self):
        table = {2: "Reconnect", 4: "Logout", 5: "Reconnect", 6: "Reconnect", 7: "Logout", 8: "Logout",
                 9: "Logout", 0: "Reconnect", 77: "Reconnect"}
        for reason, effect in table.items():
            with self.subTest(reason=reason):
                lines, udp = kept_alive(20, 1, 90, 10000, logout=reason, logout_text="%s%n policy")
                self.assertEqual(["keepAlive%s %d %d" % (effect, ZONE, USER_ID)], reported(lines))

    def test_damaged_and_forged_datagrams_change_nothing(self):
        lines, udp = kept_alive(50, 1, 10, 1000, damaged=True, gateway=True)
        self.assertEqual(["gatewayActivity %d 10.0.0.1:4500 active" % USER_ID], reported(lines))
        # Only the server's own answers count: one damaged or forged datagram taken for an
        # answer would count once more. The last answer may still be on its way.
        received = int(counts(lines)["received"])
        self.assertGreaterEqual(received, udp.answered - 1)
        self.assertLessEqual(received, udp.answered)
        self.assertGreaterEqual(udp.answered, 10)


if __name__ == "__main__":
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: needs root in the sandbox's network namespace")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
