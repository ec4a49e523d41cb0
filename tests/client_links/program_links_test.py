#!/usr/bin/python3
"""The client program with its links plugged in, in private mount and network namespaces: two
zones of a virtual token log in to two Python test management servers (127.0.0.1 and
127.0.0.2, UDP keep-alive on both) with grpcio stand-ins of the tunnel service and the agent
(mutual TLS with credentials made by credwright). Each case of the table runs the real
quilox-client on the same fixture: what reaches the stand-ins after the logins, keep-alive and
a server that stops answering, a server's logout, the tunnel service going away, SIGTERM.

    program_links_test.py CLIENT PROVISION MAKE_CREDENTIALS CREDWRIGHT STUB_DIR MANAGEMENT_SERVER_DIR
                          ZELK_REFERENCE
"""
import os
import pty
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLIENT, PROVISION, MAKE, CREDWRIGHT, STUBS, MS_DIR, ZELK_PATH = sys.argv[1:8]
del sys.argv[1:8]
sys.path.insert(0, STUBS)
sys.path.insert(0, MS_DIR)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import client_agent_pb2  # noqa: E402
import management_server as ms  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
import standins  # noqa: E402

# The programs carry their own sanitizer runtime: do not hand them Python's.
ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
ZELK = ms.load_module("zelk_reference", ZELK_PATH)
ZONE_KEY = bytes(range(32))
PIN = "2468"
MFA_CODE = "314159"
LOG = "/var/log/xant/quilox-client.log"
OPTIONS = "/etc/xant/client.ini"


def network_order(dotted):
    return struct.unpack("<I", socket.inet_aton(dotted))[0]


def numeric(dotted):
    return struct.unpack(">I", socket.inet_aton(dotted))[0]


# Per zone: server address, user id, the gateway its policy goes through, a host record.
ZONES = [
    {"server": "127.0.0.1", "user": 1234, "gateway": ("10.1.2.3", 4503), "net": "10.0.0.5",
     "host": ("intranet.example", "10.0.0.5")},
    {"server": "127.0.0.2", "user": 5678, "gateway": ("192.168.7.41", 4504), "net": "10.0.9.0",
     "host": ("files.example", "10.0.9.7")},
]


def configuration(zone):
    def download(m):
        gateway_ip, gateway_port = zone["gateway"]
        return [
            (12, m.ClientOptionsMessage(enable_keep_alive=True), True, False, "empty"),
            (14, m.HealthCheckMessage(rules=[m.HealthCheckRule(id=1, category=5, action=3, parameters="name=sshd")]),
             True, True, "response"),
            (15, m.ServerAccessPolicyMessage(
                server_access_policies=[m.ServerAccessPolicy(
                    policy_id=5, server_ip=network_order(zone["net"]), server_subnetmask=0xFFFFFFFF, protocol=6,
                    start_port=443, end_port=443, action_type=1, start_index=100, gateway_id=1)],
                gateways_info=[m.GatewayInfo(id=1, access_addresses=[
                    m.GatewayAccessAddress(ip=network_order(gateway_ip), port=gateway_port)])]),
             True, True, None),
            (16, m.ServerAccessPolicyKeyMessage(
                server_access_policies_keys=[m.ServerAccessPolicyKey(policy_id=5, input_hash_key=b"h" * 20,
                                                                     output_encryption_key=b"e" * 16)],
                server_ip=zone["server"]), True, False, "empty"),
            (19, m.DNSMessage(host_dnses=[m.DNS(name=zone["host"][0], ip=zone["host"][1])]), True, False, "empty"),
            (25, m.SystemReadyMessage(user_name="alice"), True, False, "empty"),
            (26, None, False, False, None),
        ]
    return download


def setUpModule():
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", "2"], check=True, capture_output=True,
                   env=ENV)
    # Keep-alive every second, a login lost after three unanswered ones; no NAT datagrams.
    with open(OPTIONS, "w") as options:
        options.write("[KeepAlive]\nInterval=1\nTimeout=3\nNATKeepAliveEnable=false\n")


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


class Run:
    """One client run: the stand-ins, both management servers with their keep-alive sides and
    the client logged in to both zones."""

    def __init__(self, token, udp_options):
        # The terminal the client reads a second-factor code from: typed ahead, read when asked.
        self.terminal, terminal = pty.openpty()
        os.write(self.terminal, b"%s\n" % MFA_CODE.encode())
        self.prax = standins.prax_c().start()
        self.prax.answer("getDriverType", prax_c_pb2.DriverTypeResponse(type=3))
        self.agent = standins.client_agent().start()
        self.agent.answer("ApplyCheckRules", client_agent_pb2.ResultSetOfCheckRules(results=[
            client_agent_pb2.RuleCheckResult(id=1, is_executed_successfully=True, is_matched=True,
                                             is_supported=True)]))
        self.events = [[], []]
        self.servers, self.udp, self.threads, self.listeners = [], [], [], []
        for n, zone in enumerate(ZONES):
            options = dict(udp_options.get(n, {}))
            server = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, zone["user"], 7,
                                         report=self.events[n].append, configuration=configuration(zone),
                                         mfa=options.pop("mfa", "none"), mfa_code=MFA_CODE)
            gateway_ip, gateway_port = zone["gateway"]
            options.update(gateway=False, gateway_address=(network_order(gateway_ip), gateway_port))
            udp = ms.KeepAliveServer(messages_pb2, server, address=zone["server"], report=self.events[n].append,
                                     **options)
            listener = ms.listen(zone["server"], 892)
            self.threads.append(threading.Thread(target=ms.serve_connections, args=(listener, server, 2, 40.0),
                                                 daemon=True))
            self.threads.append(threading.Thread(target=udp.serve, args=(time.monotonic() + 90,), daemon=True))
            self.servers.append(server)
            self.udp.append(udp)
            self.listeners.append(listener)
        for thread in self.threads:
            thread.start()
        if os.path.exists(LOG):
            os.remove(LOG)
        self.process = subprocess.Popen([CLIENT, "-t", token, "-z", "all", "-p", PIN], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=terminal, text=True, env=ENV)
        os.close(terminal)
        self.out = self.err = ""

    def logged_in(self):
        return wait_until(lambda: all("sent 26" in e for e in self.events), 30)

    def calls(self, standin, method):
        return [r for m, r in standin.calls() if m == method]

    def log(self):
        if not os.path.exists(LOG):
            return ""
        with open(LOG, errors="replace") as f:
            return f.read()

    def terminate(self):
        """SIGTERM; the status and the seconds until the program ended."""
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        return self.wait(30), time.monotonic() - started

    def wait(self, seconds):
        try:
            self.out, self.err = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.out, self.err = self.process.communicate()
            return "still running after %d s" % seconds
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        for listener in self.listeners:
            listener.shutdown(socket.SHUT_RDWR)
            listener.close()
        for udp in self.udp:
            udp.stop()
        for thread in self.threads:
            thread.join(10)
        for udp in self.udp:
            udp.close()
        self.prax.stop()
        self.agent.stop()
        os.close(self.terminal)


class ProgramLinksTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="program-links-")

    def provision(self):
        """A fresh token for each run: a login writes what the server says into it."""
        token = os.path.join(self.dir, "t%d.usf" % len(os.listdir(self.dir)))
        subprocess.run([PROVISION, token, PIN, "zones=2", "zone-key=" + ZONE_KEY.hex(), "prax-port=1999",
                        "user-ids=%d,%d" % (ZONES[0]["user"], ZONES[1]["user"]),
                        "server-ips=%s,%s" % (ZONES[0]["server"], ZONES[1]["server"])], check=True, env=ENV)
        return token

    def check_logins(self, run):
        """The stand-ins got what both logins must send, field by field."""
        # The continuous checks start once the final message is in.
        self.assertTrue(wait_until(lambda: len(run.calls(run.agent, "CheckRulesContinuously")) == 2, 10), run.log())
        praxes = {r.client_connection_info.user_id: r for r in run.calls(run.prax, "applyPolicies")}
        self.assertEqual({z["user"] for z in ZONES}, set(praxes), run.log())
        for zone in ZONES:
            request = praxes[zone["user"]]
            info = request.client_connection_info
            self.assertEqual((network_order(zone["server"]), network_order(zone["server"])),
                             (info.connected_server_ip, info.received_server_ip))
            [policy] = request.server_access_policies.server_access_policies
            self.assertEqual((network_order(zone["net"]), 0xFFFFFFFF, 6, 443, 443, 1, 100),
                             (policy.server_ip, policy.server_subnet_mask, policy.protocol, policy.start_port,
                              policy.end_port, policy.action_type, policy.first_spi))
            self.assertEqual((network_order(zone["gateway"][0]), zone["gateway"][1]),
                             (policy.gateway_access_ip, policy.gateway_access_port))
            self.assertEqual(b"h" * 20 + bytes(44), policy.input_hash_key)
            self.assertEqual(b"e" * 16 + bytes(48), policy.output_encryption_key)
            self.assertEqual(bytes(64), policy.input_encryption_key)
        self.assertEqual([1999, 1999], [r.port for r in run.calls(run.prax, "setPraxPort")])
        self.assertEqual([run.process.pid], [r.pid for r in run.calls(run.agent, "setPID")])
        hosts = {r.zone_number: [(d.name, d.ip) for d in r.dns_records] for r in run.calls(run.agent, "setHostDNS")}
        self.assertEqual({0: [ZONES[0]["host"]], 1: [ZONES[1]["host"]]}, hosts)
        self.assertEqual([0, 1], sorted(r.zone_number for r in run.calls(run.agent, "CheckRulesContinuously")))

    def test_the_program_drives_its_links(self):
        def login(run):
            # Keep-alives flow to both servers and are answered.
            self.assertTrue(wait_until(lambda: all(u.valid >= 3 and u.answered >= 3 for u in run.udp), 15),
                            run.events)
            # Each server's gateway report reaches the tunnel service with the gateway's own address.
            self.assertTrue(wait_until(lambda: len(run.calls(run.prax, "changeGatewayActivityStatus")) == 2, 5),
                            run.log())
            changes = {(r.access_ip, r.port, r.is_active) for r in run.calls(run.prax, "changeGatewayActivityStatus")}
            self.assertEqual({(numeric("10.1.2.3"), 4503, False), (numeric("192.168.7.41"), 4504, False)}, changes)
            self.assertEqual(0x0A010203, numeric("10.1.2.3"))
            self.assertEqual([], run.calls(run.prax, "removeUserPolicies"))

        def lost(run):
            # Zone 2's server answers once: the login is lost, its policies go, it logs in again.
            self.assertTrue(wait_until(lambda: run.calls(run.prax, "removeUserPolicies"), 15), run.log())
            self.assertEqual([ZONES[1]["user"]], [r.user_id for r in run.calls(run.prax, "removeUserPolicies")])
            self.assertTrue(wait_until(lambda: run.events[1].count("sent 26") == 2, 30), run.events[1])
            self.assertEqual(1, run.events[0].count("authenticated"))

        def logout(run):
            # Zone 2's server logs the user out (reason 4): its policies and host records go.
            # The host records and the policies go on threads of their own: either may come first.
            self.assertTrue(wait_until(lambda: run.calls(run.agent, "removeHostDNS")
                                       and run.calls(run.prax, "removeUserPolicies"), 15), run.log())
            self.assertEqual([1], [r.zone_number for r in run.calls(run.agent, "removeHostDNS")])
            self.assertEqual([ZONES[1]["user"]], [r.user_id for r in run.calls(run.prax, "removeUserPolicies")])
            self.assertIn("User logged out because its connection time expired.", run.log())

        def service_gone(run):
            # The tunnel service stops answering: its watchdog stops every connection (their host
            # records go), and with no zone left the console program ends with a failure status.
            run.prax.stop()
            status = run.wait(30)
            self.assertIn("XANT-C is not responding.", run.log())
            self.assertEqual([0, 1], sorted(r.zone_number for r in run.calls(run.agent, "removeHostDNS")))
            return status

        def second_factor(run):
            # Zone 2's server asks for a code: the console asks on the terminal, the code typed
            # there reaches the server.
            self.assertIn("code accepted", run.events[1])
            self.assertNotIn("asked totp code", run.events[0])
            self.assertIn("asked totp code", run.events[1])

        cases = [
            # (name, keep-alive side (and second factor) per zone, what happens, exit status); a
            # program still running afterwards is ended by SIGTERM
            ("login", {}, login, 0),
            ("a server stops answering", {1: dict(answers=1)}, lost, 0),
            ("a server logs out", {1: dict(logout=4)}, logout, 0),
            ("the tunnel service goes", {}, service_gone, 1),
            ("a second factor", {1: dict(mfa="totp")}, second_factor, 0),
        ]
        for name, udp_options, scenario, status in cases:
            with self.subTest(name):
                run = Run(self.provision(), udp_options)
                try:
                    self.assertTrue(run.logged_in(), run.events)
                    self.check_logins(run)
                    ended = scenario(run)
                    if ended is None:
                        # Both watchdogs run (each checked its service once it started).
                        self.assertTrue(run.calls(run.prax, "Health/Check"))
                        self.assertTrue(wait_until(lambda: run.calls(run.agent, "Health/Check"), 5))
                        ended, seconds = run.terminate()
                        self.assertLess(seconds, 10)
                    self.assertEqual(status, ended, run.err + run.log())
                finally:
                    run.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
