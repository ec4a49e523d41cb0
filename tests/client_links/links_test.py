#!/usr/bin/python3
"""The client's links to the tunnel service and the agent against grpcio stand-ins of both
services (mutual TLS with credentials made by credwright), in the sandbox's private /etc and
network: every call's request field by field, the failure table of every call (service absent,
slower than the deadline, caller's certificate name refused, error statuses), both watchdogs,
a clean exit with both running, and a whole login against the test management server whose
policies, gateway choice, host records, rules and scripts reach the stand-ins.

    links_test.py LINKS_DRIVER MAKE_CREDENTIALS CREDWRIGHT STUB_DIR MANAGEMENT_SERVER_DIR ZELK_REFERENCE
"""
import os
import queue
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

DRIVER, MAKE, CREDWRIGHT, STUBS, MS_DIR, ZELK_PATH = sys.argv[1:7]
del sys.argv[1:7]
sys.path.insert(0, STUBS)
sys.path.insert(0, MS_DIR)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import grpc  # noqa: E402
import management_server as ms  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
import client_agent_pb2  # noqa: E402
import standins  # noqa: E402

# The driver and credwright carry their own sanitizer runtime: do not hand them this one.
os.environ.pop("LD_PRELOAD", None)
DRIVER_ENV = dict(os.environ)
DEBUG, INFO, WARN, ERROR = 1, 2, 3, 4
DEADLINE_MS = 500
SLOW = 1.5
MARKER = "/tmp/links-marker"


def network_order(dotted):
    return struct.unpack("<I", socket.inet_aton(dotted))[0]


class Calls:
    """The driver in its calls mode: one command a line, its outcome and the lines it caused."""

    def __init__(self, *args):
        self.process = subprocess.Popen([DRIVER, "calls", "deadline-ms=%d" % DEADLINE_MS] + list(args),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=DRIVER_ENV)
        self.events = queue.Queue()
        self.replies = queue.Queue()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        assert self.replies.get(timeout=10) == ["ready"]

    def read(self):
        block = []
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line.startswith("event "):
                self.events.put(line[len("event "):])
            elif line in ("ready", "bye"):
                self.replies.put([line])
            elif line == "end":
                self.replies.put(block)
                block = []
            else:
                block.append(line)

    def do(self, command, timeout=20):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        block = self.replies.get(timeout=timeout)
        return block[0], block[1:]

    def event(self, timeout=5):
        return self.events.get(timeout=timeout)

    def quit(self):
        started = time.monotonic()
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        self.assert_bye = self.replies.get(timeout=10)
        rc = self.process.wait(10)
        self.process.stdin.close()
        self.reader.join(5)
        self.process.stdout.close()
        return rc, time.monotonic() - started


def setUpModule():
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", "2"], check=True, capture_output=True)


class CallsTest(unittest.TestCase):
    def setUp(self):
        self.prax = standins.prax_c().start()
        self.agent = standins.client_agent().start()
        self.calls = None

    def tearDown(self):
        if self.calls is not None and self.calls.process.poll() is None:
            self.calls.quit()
        self.prax.stop()
        self.agent.stop()

    def driver(self, *args):
        self.calls = Calls(*args)
        return self.calls

    def test_every_call_sends_its_request_field_by_field(self):
        self.prax.answer("getDriverType", prax_c_pb2.DriverTypeResponse(type=3))
        self.agent.answer("ApplyCheckRules", client_agent_pb2.ResultSetOfCheckRules(
            results=[client_agent_pb2.RuleCheckResult(id=7, is_supported=True)]))
        c = self.driver()
        self.assertEqual("ok type=3", c.do("prax negotiate")[0])
        self.assertEqual("ok", c.do("prax setPort 1999")[0])
        self.assertEqual("ok", c.do("prax gatewayPorts 892,80")[0])
        self.assertEqual("ok", c.do("prax removeAll")[0])
        outcome, lines = c.do("prax removeUser 1234 2")
        self.assertEqual("ok", outcome)
        self.assertTrue(any("User policies removed." in line for line in lines), lines)
        outcome, lines = c.do("prax apply 1234 2")
        self.assertTrue(any("Policies applied." in line for line in lines), lines)
        # The gateway table keeps network order; the service reads the numeric form.
        self.assertEqual("ok", c.do("prax gateway 10.1.2.3 4500 1")[0])
        self.assertEqual("ok", c.do("prax gateway 192.168.7.41 4501 0")[0])
        self.assertEqual("ok true", c.do("agent setHost 2 intranet.example=10.0.0.5,mail.example=10.0.0.6")[0])
        self.assertEqual("ok true", c.do("agent removeHost 2")[0])
        self.assertEqual("ok true", c.do("agent removeInterface 2 10.0.0.9")[0])
        self.assertEqual("ok results=1", c.do("agent check 2")[0])
        self.assertEqual("ok", c.do("agent command 2")[0])
        self.assertEqual("ok true", c.do("agent continuous 2")[0])
        self.assertEqual("ok", c.do("agent removeContinuous 2")[0])
        self.assertEqual("ok", c.do("agent setPID 4321")[0])
        self.assertEqual("ok true", c.do("agent health")[0])

        prax = [(m, r) for m, r in self.prax.calls() if m != "Health/Check"]
        self.assertEqual(["getDriverType", "setPraxPort", "addGatewaysPredefinedPolicies", "removeAllPolicies",
                          "removeUserPolicies", "applyPolicies", "changeGatewayActivityStatus",
                          "changeGatewayActivityStatus"], [m for m, _ in prax])
        self.assertEqual(1999, prax[1][1].port)
        self.assertEqual([80, 892], list(prax[2][1].port))
        self.assertEqual(1234, prax[4][1].user_id)
        self.assertTrue(prax[5][1].must_restart)
        self.assertEqual(1234, prax[5][1].client_connection_info.user_id)
        first, second = prax[6][1], prax[7][1]
        self.assertEqual((0x0A010203, 4500, True), (first.access_ip, first.port, first.is_active))
        self.assertEqual("10.1.2.3", socket.inet_ntoa(struct.pack(">I", first.access_ip)))
        self.assertEqual((0xC0A80729, 4501, False), (second.access_ip, second.port, second.is_active))
        self.assertTrue(all(names == ["prax_send"] for names in self.prax.callers() if names))

        agent = [(m, r) for m, r in self.agent.calls() if m != "Health/Check"]
        self.assertEqual(["setHostDNS", "removeHostDNS", "removeInterfaceDNS", "ApplyCheckRules", "ApplyCommandRules",
                          "CheckRulesContinuously", "RemoveContinuousCheck", "setPID"], [m for m, _ in agent])
        request = agent[0][1]
        self.assertEqual(2, request.zone_number)
        self.assertEqual([("intranet.example", "10.0.0.5"), ("mail.example", "10.0.0.6")],
                         [(r.name, r.ip) for r in request.dns_records])
        self.assertEqual(2, agent[1][1].zone_number)
        self.assertEqual((2, network_order("10.0.0.9")), (agent[2][1].zone_number, agent[2][1].interface_ip))
        rules = agent[3][1]
        self.assertEqual((7, 5, 3, "name=sshd;"), (rules.health_check_rules[0].id, rules.health_check_rules[0].category,
                                                     rules.health_check_rules[0].action,
                                                     rules.health_check_rules[0].parameters))
        self.assertEqual(2, agent[6][1].zone_number)
        self.assertEqual(4321, agent[7][1].pid)
        self.assertTrue(all(names == ["client_send"] for names in self.agent.callers() if names))

    # command, stand-in method, outcome by case: absent, slow, name refused, INTERNAL, NOT_FOUND
    TABLE = [
        ("prax negotiate", "prax", "getDriverType", "error 1280", "error 1280", "error 1281", "error 1024",
         "error 1281"),
        ("prax setPort 1999", "prax", "setPraxPort", "error 1281", "error 1281", "error 1281", "error 1281",
         "error 1281"),
        ("prax gatewayPorts 80,892", "prax", "addGatewaysPredefinedPolicies", "error 1280", "error 1280",
         "error 1281", "error 1281", "error 1281"),
        ("prax removeAll", "prax", "removeAllPolicies", "ok", "ok", "ok", "ok", "ok"),
        ("prax removeUser 1234 1", "prax", "removeUserPolicies", "error 1280", "error 1280", "ok", "error 1281",
         "ok"),
        ("prax gateway 10.1.2.3 4500 1", "prax", "changeGatewayActivityStatus", "ok", "ok", "ok", "ok", "ok"),
        ("prax apply 1234 1", "prax", "applyPolicies", "error 1280", "error 1280", "error 1281", "error 1281",
         "error 1281"),
        ("agent setHost 1 a.example=10.0.0.1", "agent", "setHostDNS", "ok false", "ok false", "ok false", "ok false",
         "ok false"),
        ("agent removeHost 1", "agent", "removeHostDNS", "ok false", "ok false", "ok false", "ok false", "ok false"),
        ("agent removeInterface 1 10.0.0.9", "agent", "removeInterfaceDNS", "ok false", "ok false", "ok false",
         "ok false", "ok false"),
        ("agent check 1", "agent", "ApplyCheckRules", "error 1536", "error 1536", "error 1536", "error 1536",
         "error 1536"),
        ("agent command 1", "agent", "ApplyCommandRules", "ok", "ok", "ok", "ok", "ok"),
        ("agent continuous 1", "agent", "CheckRulesContinuously", "ok false", "ok false", "ok false", "ok false",
         "ok false"),
        ("agent removeContinuous 1", "agent", "RemoveContinuousCheck", "error runtime", "error runtime",
         "error runtime", "error runtime", "error runtime"),
        ("agent setPID 1", "agent", "setPID", "error runtime", "error runtime", "error runtime", "error runtime",
         "error runtime"),
    ]
    # The log line each quiet failure leaves, by method.
    LINES = {
        "removeAllPolicies": (ERROR, "Failed to remove all policies: "),
        "changeGatewayActivityStatus": (ERROR, "Failed to change gateway with address:10.1.2.3:4500 activity status: "),
        "setHostDNS": (WARN, "Failed to set host DNS record(s)."),
        "removeHostDNS": (WARN, "Failed to remove host DNS record(s)."),
        "removeInterfaceDNS": (WARN, "Failed to remove interface DNS record(s)."),
        "ApplyCheckRules": (ERROR, "Failed to apply check rules."),
        "ApplyCommandRules": (WARN, "Failed to apply command rules."),
        "CheckRulesContinuously": (WARN, "Failed to check rules continuously."),
    }

    def run_case(self, case, command, side, method):
        standin = self.prax if side == "prax" else self.agent
        if case == "slow":
            standin.delay(method, SLOW)
        elif case == "name":
            standin.allowed = {"somebody_else"}
        elif case == "internal":
            standin.fail(method, grpc.StatusCode.INTERNAL, "broken")
        else:
            standin.fail(method, grpc.StatusCode.NOT_FOUND, "missing")
        started = time.monotonic()
        outcome, lines = self.calls.do(command)
        elapsed = time.monotonic() - started
        standin.reset()
        standin.allowed = {"prax_send" if side == "prax" else "client_send"}
        return outcome, lines, elapsed

    def test_failure_table(self):
        # Services absent first, in a driver of their own: a channel that met an absent
        # service waits out gRPC's reconnect back-off before it tries again.
        self.prax.stop()
        self.agent.stop()
        self.driver()
        self.check_table(["absent"], lambda expected: expected[:1])
        self.calls.quit()
        self.prax.start()
        self.agent.start()
        self.driver()
        self.check_table(["slow", "name", "internal", "other"], lambda expected: expected[1:])

    def check_table(self, cases, column):
        for command, side, method, *expected in self.TABLE:
            for case, want in zip(cases, column(expected)):
                with self.subTest(command=command, case=case):
                    outcome, lines, elapsed = self.run_case(case, command, side, method)
                    self.assertTrue(outcome.startswith(want), (outcome, lines))
                    attempts = 3 if method == "getDriverType" and want == "error 1280" else 1
                    # Bounded by the deadline (three attempts 500 ms apart for the negotiation).
                    self.assertLess(elapsed, attempts * (DEADLINE_MS / 1000 + 0.5) + 1.0, (outcome, lines))
                    if want == "error 1280":
                        self.assertIn("Quilox service is not responding.", outcome)
                    if method in self.LINES and not (method == "removeUserPolicies"):
                        level, text = self.LINES[method]
                        self.assertTrue(any(line.startswith("log %d " % level) and text in line for line in lines),
                                        (case, lines))
                    if method == "getDriverType" and want == "error 1280":
                        self.assertEqual(2, lines.count("log %d XANT-C did not respond. retrying..." % INFO), lines)
                        self.assertIn("log %d XANT-C is not responding." % ERROR, lines)

    def test_slow_dns_call_logs_the_deadline_code(self):
        self.driver()
        self.agent.delay("setHostDNS", SLOW)
        outcome, lines = self.calls.do("agent setHost 0 a.example=10.0.0.1")
        self.assertEqual("ok false", outcome)
        self.assertTrue(any("[4]" in line and "Failed to set host DNS record(s)." in line for line in lines), lines)
        self.agent.reset()
        self.agent.stop()
        outcome, lines = self.calls.do("agent setHost 0 a.example=10.0.0.1")
        self.assertTrue(any("[14]" in line and "Failed to set host DNS record(s)." in line for line in lines), lines)
        self.agent.start()

    def test_tunnel_watchdog_stops_all_connections_when_the_service_goes(self):
        for health_only in (False, True):
            with self.subTest(health_only=health_only):
                c = self.driver("period-ms=200")
                self.assertEqual("ok type=0", c.do("prax negotiate")[0])
                self.assertIn("prax=1", c.do("state")[0])
                if health_only:
                    self.prax.health = standins.NOT_SERVING
                else:
                    self.prax.stop()
                self.assertEqual("stopConnections", c.event())
                # The watchdog marks the link down right after it stops the connections.
                lines = []
                for _ in range(50):
                    outcome, more = c.do("state")
                    lines += more
                    if "prax=0" in outcome:
                        break
                    time.sleep(0.1)
                self.assertIn("prax=0", outcome)
                self.assertIn("log %d XANT-C is not responding." % ERROR, lines)
                self.assertIn("notice 1034", lines)  # the no-response exception handed to the user interface
                if not health_only:
                    self.prax.start()
                self.prax.reset()
                # A later negotiation in the same process starts no second watchdog (the
                # channel first waits out its reconnect back-off).
                for _ in range(20):
                    if c.do("prax negotiate")[0] == "ok type=0":
                        break
                self.assertIn("prax=0", c.do("state")[0])
                self.assertEqual((0, ), c.quit()[:1])

    def test_tunnel_watchdog_in_service_mode_ends_the_program_with_a_failure_status(self):
        c = self.driver("period-ms=200", "mode=2")
        self.assertEqual("ok type=0", c.do("prax negotiate")[0])
        self.prax.stop()
        self.assertEqual("endProgram 1", c.event())
        self.prax.start()

    def test_agent_watchdog_logs_out_only_zones_with_continuous_checks(self):
        c = self.driver("period-ms=200", "connected=1/77,2/78")
        self.assertEqual("ok", c.do("watch 0")[0])
        self.assertEqual("ok", c.do("watch 1")[0])
        self.assertIn("agent=1", settled_state(c, "agent=1"))
        self.agent.stop()
        # Zone 0's connection is gone: skipped and logged; zone 2 has no continuous checks.
        self.assertEqual("noConnection 0", c.event())
        self.assertEqual("logout 1 77", c.event())
        time.sleep(0.6)
        self.assertTrue(c.events.empty())
        outcome, lines = c.do("state")
        self.assertIn("agent=0", outcome)
        text = ("Quilox client agent service is not responding. Please reboot the system and try again. If the "
                "problem persists, please reinstall the program.")
        self.assertEqual(1, lines.count("log %d %s" % (ERROR, text)), lines)
        self.agent.start()
        # The client's channel first waits out its reconnect back-off.
        for _ in range(200):
            if c.do("agent removeHost 9")[0] == "ok true":
                break
            time.sleep(0.1)
        self.agent.reset()
        # The next continuous check starts a new watchdog.
        self.assertEqual("ok", c.do("watch 2")[0])
        self.assertIn("agent=1", settled_state(c, "agent=1"))
        self.agent.health = standins.NOT_SERVING
        self.assertEqual("logout 2 78", c.event())

    def test_client_exits_cleanly_with_both_watchdogs_running(self):
        c = self.driver("period-ms=10000")
        self.assertEqual("ok type=0", c.do("prax negotiate")[0])
        self.assertEqual("ok", c.do("watch 3")[0])
        self.assertIn("prax=1 agent=1", settled_state(c, "prax=1 agent=1"))
        rc, elapsed = c.quit()
        self.assertEqual(0, rc)
        self.assertLess(elapsed, 3.0)  # woken, not waited out for the 10 s period


def settled_state(c, wanted, seconds=15.0):
    """The driver's state once it shows `wanted` (watchdogs start and stop on their own threads)."""
    deadline = time.monotonic() + seconds
    outcome = c.do("state")[0]
    while wanted not in outcome and time.monotonic() < deadline:
        time.sleep(0.1)
        outcome = c.do("state")[0]
    return outcome


ZONE_KEY = bytes(range(32))
USER_ID = 1234
SCRIPT = "X=dollar; echo \"a;b $X\" > %s; echo 'q\"uote' >> %s" % (MARKER, MARKER)


def configuration(m):
    huge = ",".join(["1"] * 75)
    return [
        (12, m.ClientOptionsMessage(enable_keep_alive=True), True, False, "empty"),
        (14, m.HealthCheckMessage(rules=[
            m.HealthCheckRule(id=1, category=6, action=3, parameters="p;"),
            m.HealthCheckRule(id=2, category=3, action=3, parameters="dropped"),
            m.HealthCheckRule(id=3, category=10, action=2),
            m.HealthCheckRule(id=4, category=5, action=5, type=1, parameters="start=x"),
            m.HealthCheckRule(id=5, category=5, action=3, parameters="name=unsupported"),
            m.HealthCheckRule(id=6, category=5, action=3, parameters="name=sshd"),
            m.HealthCheckRule(id=8, category=5, action=3, parameters="x" * 5000),
        ]), True, True, "response"),
        (15, m.ServerAccessPolicyMessage(
            server_access_policies=[
                m.ServerAccessPolicy(policy_id=5, server_ip=network_order("10.0.0.5"), server_subnetmask=0xFFFFFFFF,
                                     protocol=6, start_port=443, end_port=443, action_type=1, start_index=100,
                                     gateway_id=1, compression_status=True),
                m.ServerAccessPolicy(policy_id=3, server_ip=network_order("10.0.1.0"),
                                     server_subnetmask=network_order("255.255.255.0"), action_type=0, gateway_id=2),
                m.ServerAccessPolicy(policy_id=9, server_ip=network_order("10.0.2.1"), server_subnetmask=0xFFFFFFFF,
                                     action_type=0, gateway_id=99, gateway_access_ip=network_order("10.7.7.7"),
                                     gateway_access_port=4600),
                m.ServerAccessPolicy(policy_id=11, server_ip=network_order("10.0.3.1"), action_type=1, gateway_id=1),
            ],
            gateways_info=[
                m.GatewayInfo(id=1, access_addresses=[
                    m.GatewayAccessAddress(ip=network_order("127.0.0.2"), port=4501),
                    m.GatewayAccessAddress(ip=network_order("127.0.0.3"), port=4502)]),
                m.GatewayInfo(id=2, access_addresses=[
                    m.GatewayAccessAddress(ip=network_order("10.1.2.3"), port=4503)]),
            ]), True, True, None),
        (16, m.ServerAccessPolicyKeyMessage(
            server_access_policies_keys=[m.ServerAccessPolicyKey(policy_id=5, input_hash_key=b"h" * 70,
                                                                 output_encryption_key=b"e" * 16)],
            server_ip="10.9.8.7"), True, False, "empty"),
        (17, m.AdvancedPoliciesMessage(advanced_policies=[m.AdvancedPolicy(direction=1, protocol=6)]), True, True,
         "empty"),
        (31, m.ModernPoliciesMessage(modern_policies=[
            m.ModernPolicy(policy_id=21, policy_name="web" * 14, source_tunnel_value="10.0.0.1,10.0.0.2,",
                           destination_tunnel_value="10.1.0.0/16", destination_port="80,443"),
            m.ModernPolicy(policy_id=22, policy_name="huge", source_tunnel_value=huge, destination_tunnel_value=huge,
                           source_port=huge, destination_port=huge),
        ]), True, False, "empty"),
        (18, m.ServerNeighborMessage(), True, False, "empty"),
        (19, m.DNSMessage(host_dnses=[m.DNS(name="intranet.example", ip="10.0.0.5"),
                                      m.DNS(name="evil name;rm", ip="10.0.0.6"),
                                      m.DNS(name="bad.example", ip="10.0.0")],
                          interface_dnses=[m.DNS(name="if.example", ip="10.0.0.8")]), True, False, "empty"),
        (24, m.ScriptMessage(scripts=[m.Script(title="marker", text=SCRIPT)]), True, False, "empty"),
        (25, m.SystemReadyMessage(user_name="alice"), True, False, "empty"),
        (26, None, False, False, None),
    ]


class LoginTest(unittest.TestCase):
    def test_login_sends_the_expected_requests_to_both_services(self):
        prax = standins.prax_c().start()
        agent = standins.client_agent().start()
        prax.answer("getDriverType", prax_c_pb2.DriverTypeResponse(type=3))
        agent.answer("ApplyCheckRules", client_agent_pb2.ResultSetOfCheckRules(results=[
            client_agent_pb2.RuleCheckResult(id=1, is_executed_successfully=True, is_matched=True, is_supported=True),
            client_agent_pb2.RuleCheckResult(id=3, is_executed_successfully=True, is_matched=True, is_supported=True),
            client_agent_pb2.RuleCheckResult(id=5, is_supported=False, client_message="not here"),
            client_agent_pb2.RuleCheckResult(id=6, is_executed_successfully=True, is_matched=True, is_supported=True),
        ]))
        # The second access address of gateway 1 answers on the management port.
        gateway = ms.listen("127.0.0.3", 892)
        events = []
        server = ms.ManagementServer(messages_pb2, ms.load_module("zelk_reference", ZELK_PATH), ZONE_KEY, USER_ID,
                                     7, report=events.append, configuration=configuration)
        listener = ms.listen("127.0.0.1", 892)
        thread = threading.Thread(target=ms.serve_connections, args=(listener, server, 1, 20.0), daemon=True)
        thread.start()
        if os.path.exists(MARKER):
            os.unlink(MARKER)
        try:
            result = subprocess.run([DRIVER, "login", "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID],
                                    capture_output=True, text=True, timeout=60, env=DRIVER_ENV)
        finally:
            listener.close()
            gateway.close()
            thread.join(10)
            prax.stop()
            agent.stop()
        lines = result.stdout.splitlines()
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertIn("errorCode 0", lines, lines)

        calls = [(m, r) for m, r in prax.calls() if m != "Health/Check"]
        self.assertEqual(["getDriverType", "removeAllPolicies", "setPraxPort", "addGatewaysPredefinedPolicies",
                          "applyPolicies", "removeUserPolicies"], [m for m, _ in calls], lines)
        self.assertEqual(1999, calls[2][1].port)
        self.assertEqual([4501, 4502, 4503], list(calls[3][1].port))
        request = calls[4][1]
        self.assertEqual(USER_ID, calls[5][1].user_id)

        info = request.client_connection_info
        self.assertEqual((network_order("127.0.0.1"), network_order("127.0.0.1"), USER_ID,
                          network_order("10.9.8.7")),
                         (info.client_ip, info.connected_server_ip, info.user_id, info.received_server_ip))
        self.assertTrue(request.must_restart)
        access = request.server_access_policies.server_access_policies
        # Ascending policy id; policy 11 applies the tunnel but has no keys and is left out.
        self.assertEqual([network_order(a) for a in ("10.0.1.0", "10.0.0.5", "10.0.2.1")],
                         [p.server_ip for p in access])
        forward, applied, other = access
        self.assertEqual((network_order("10.1.2.3"), 4503), (forward.gateway_access_ip, forward.gateway_access_port))
        self.assertEqual((network_order("127.0.0.3"), 4502), (applied.gateway_access_ip, applied.gateway_access_port))
        # A gateway id missing from the table: the connected server with the tunnel port.
        self.assertEqual((network_order("127.0.0.1"), 1999), (other.gateway_access_ip, other.gateway_access_port))
        self.assertEqual((0xFFFFFFFF, 6, 443, 443, 1, 100, 1, 0),
                         (applied.server_subnet_mask, applied.protocol, applied.start_port, applied.end_port,
                          applied.action_type, applied.first_spi, applied.compression_status, applied.ip_range_mode))
        self.assertEqual(b"h" * 64, applied.input_hash_key)
        self.assertEqual(b"e" * 16 + bytes(48), applied.output_encryption_key)
        self.assertEqual(bytes(64), applied.input_encryption_key)
        self.assertEqual(bytes(64), forward.input_hash_key)
        self.assertEqual(1, len(request.advanced_policies.advanced_policies))
        modern = request.modern_policies.modern_policies
        # Policy 21 split into 2 sources x 2 destination ports; policy 22 refused for its size.
        self.assertEqual([(21, "10.0.0.1", "80"), (21, "10.0.0.1", "443"), (21, "10.0.0.2", "80"),
                          (21, "10.0.0.2", "443")],
                         [(p.policy_id, p.source_tunnel_value, p.destination_port) for p in modern])
        self.assertTrue(all(p.policy_name == ("web" * 14)[:30] for p in modern))
        self.assertTrue(any("Policy refused" in line and "[22]" in line for line in lines), lines)

        agent_calls = [(m, r) for m, r in agent.calls() if m != "Health/Check"]
        self.assertEqual(["ApplyCheckRules", "ApplyCommandRules", "setHostDNS", "CheckRulesContinuously",
                          "removeHostDNS", "RemoveContinuousCheck"], [m for m, _ in agent_calls], lines)
        checks = agent_calls[0][1]
        self.assertEqual(0, checks.zone_number)
        self.assertEqual([(1, "p;userName=alice;"), (3, "isRemote=Console;"), (5, "name=unsupported"),
                          (6, "name=sshd")],
                         [(r.id, r.parameters) for r in checks.health_check_rules])
        self.assertEqual([4], [r.id for r in agent_calls[1][1].health_check_rules])
        dns = agent_calls[2][1]
        self.assertEqual((0, [("intranet.example", "10.0.0.5")], 0),
                         (dns.zone_number, [(r.name, r.ip) for r in dns.dns_records], dns.interface_ip))
        self.assertEqual(2, sum(1 for line in lines if "Host record refused" in line), lines)
        # Only the supported prevent rules are checked continuously: rule 5 is not.
        self.assertEqual([1, 6], [r.id for r in agent_calls[3][1].health_check_rules])
        self.assertEqual(0, agent_calls[4][1].zone_number)
        self.assertEqual(0, agent_calls[5][1].zone_number)

        response = server.health_responses[0]
        self.assertEqual([(1, True), (3, True), (5, False), (6, True)],
                         [(r.id, r.result) for r in response.responses])
        self.assertFalse(response.is_Prevent_Occured)
        self.assertTrue(any("Health check rule [8] refused" in line for line in lines), lines)
        self.assertIn("startContinuousHealthCheck 0", lines)
        services = next(line for line in lines if line.startswith("services "))
        self.assertIn('["https://intranet.example","10.0.0.5","32","TCP","443","443","0"]', services)

        # The server's script ran in the background, its text unchanged.
        text = ""
        for _ in range(100):
            if os.path.exists(MARKER):
                with open(MARKER) as f:
                    text = f.read()
                if text.count("\n") == 2:
                    break
            time.sleep(0.05)
        self.assertEqual('a;b dollar\nq"uote\n', text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
