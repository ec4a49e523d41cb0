#!/usr/bin/python3
"""XANT-C tunnels through the Python test gateway, with its policies applied over gRPC.

Runs inside the sandbox. The gateway's namespace sits behind a veth; it holds the protected
network 10.77.0.0/24, an unprotected link address (the gateway's own, 10.99.0.2) and a
rejected network 10.98.0.0/24. Policies come from a grpcio client with the client's
certificate: one server access policy (sha1 + aes through the gateway) and two advanced
items (forward and reject), whose addresses are numeric. With --compressed the server access
policy, and the gateway's two associations, compress.

  tunnel_gateway_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs [--compressed]
"""
import json
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tunnel_service"))
import xant_namespace_test as xns  # noqa: E402  (takes its five arguments from sys.argv)
import traffic_kinds  # noqa: E402
from traffic_kinds import PAYLOADS  # noqa: E402

COMPRESSION = "--compressed" in sys.argv
if COMPRESSION:
    sys.argv.remove("--compressed")

CLIENT, GATEWAY = xns.LOCAL, xns.PEER
SERVER, REJECTED = "10.77.0.1", "10.98.0.1"
SPI = 0x1000
KEYS = {"in_hash": "11" * 20, "in_cipher": "22" * 16, "out_hash": "33" * 20, "out_cipher": "44" * 16}
OPTIONS = """[XANT]
CPUCore = 2
TCPMSS = 1356
[Xant_Common_Log]
Level = info
[Xant_Policies_Log]
Level = info
[Xant_Status_Log]
Level = info
FlushLevel = info
"""
STATUS_LOG = "/var/log/xant/xant_status.log"
SHA1_AES = 0x5005 << 16 | 0x1004


def tcp_round_trip(kind, size, address, port=5001, timeout=10):
    """A TCP echo of `size` bytes of one kind; False when it does not come back whole in time."""
    try:
        return xns.echoed(PAYLOADS[kind](size), address, port, timeout)
    except OSError:
        return False


def assert_compression(case, kind, before, after):
    traffic_kinds.assert_compression(case, COMPRESSION, kind, before, after)


def network_order(address):
    """The address as the 32-bit value whose bytes in memory are in network order."""
    return int.from_bytes(socket.inet_aton(address), "little")


def numeric(address):
    return int.from_bytes(socket.inet_aton(address), "big")


def policies_request():
    import prax_c_pb2
    request = prax_c_pb2.PoliciesRequest()
    info = request.client_connection_info
    info.client_ip = network_order(CLIENT)
    info.connected_server_ip = info.received_server_ip = network_order(GATEWAY)
    info.user_id = 7
    server = request.server_access_policies.server_access_policies.add()
    server.server_ip = network_order("10.77.0.0")
    server.server_subnet_mask = network_order("255.255.255.0")
    server.action_type = SHA1_AES
    server.first_spi = SPI
    server.gateway_access_ip = network_order(GATEWAY)
    server.gateway_access_port = 999
    server.input_hash_key = bytes.fromhex(KEYS["in_hash"])
    server.input_encryption_key = bytes.fromhex(KEYS["in_cipher"])
    server.output_hash_key = bytes.fromhex(KEYS["out_hash"])
    server.output_encryption_key = bytes.fromhex(KEYS["out_cipher"])
    server.compression_status = int(COMPRESSION)
    for network, action in (("10.99.0.0", 0), ("10.98.0.0", 0xFFFFFFFF)):
        item = request.advanced_policies.advanced_policies.add()
        item.direction = 2
        item.source_address_state = 0  # the host's addresses
        item.destination_address_state = 2  # address and mask
        item.destination_ip = numeric(network)
        item.destination_subnet_mask = numeric("255.255.255.0")
        item.action = action
    return request


def apply_policies(name="prax_send", request=None):
    import grpc
    import prax_c_pb2_grpc
    with xns.channel(name) as link:
        try:
            prax_c_pb2_grpc.PraxCStub(link).applyPolicies(request or policies_request(), timeout=10)
            return "OK"
        except grpc.RpcError as failure:
            return failure.code().name


class GatewayProcess:
    """tunnel_gateway.py in the peer namespace; `overrides` change its configuration."""

    def __init__(self, ns=None, **overrides):
        config = dict(KEYS, client=CLIENT, gateway=GATEWAY, port=999, spi=SPI, protected="10.77.0.0/24",
                      tun="gtun", link="xv1", echo=SERVER, echo_port=5003, in_compression=COMPRESSION,
                      out_compression=COMPRESSION)
        config.update(overrides)
        self.config = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        json.dump(config, self.config)
        self.config.close()
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", ns or xns.PEER_NS, "/usr/bin/python3", os.path.join(HERE, "tunnel_gateway.py"),
             self.config.name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert json.loads(self.process.stdout.readline()) == {"ready": True}

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.kill()
        self.process.wait()
        os.unlink(self.config.name)


class UdpClient:
    """A UDP socket to the gateway's echo on the protected server; what it receives, within a
    short wait."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.settimeout(1.0)

    def close(self):
        self.socket.close()

    def exchange(self, message):
        self.socket.sendto(message, (SERVER, 5003))
        return self.receive()

    def receive(self):
        try:
            return self.socket.recvfrom(65536)[0]
        except socket.timeout:
            return None


class TunnelGatewayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sh = xns.sh
        ns = xns.PEER_NS
        sh("ip", "netns", "add", ns)
        sh("ip", "link", "add", "xv0", "type", "veth", "peer", "name", "xv1", "netns", ns)
        sh("ip", "addr", "add", CLIENT + "/24", "dev", "xv0")
        sh("ip", "link", "set", "xv0", "up")
        sh("ip", "route", "add", "10.77.0.0/24", "via", GATEWAY)
        sh("ip", "route", "add", "10.98.0.0/24", "via", GATEWAY)
        sh("ip", "addr", "add", GATEWAY + "/24", "dev", "xv1", ns=ns)
        sh("ip", "link", "set", "xv1", "up", ns=ns)
        sh("ip", "link", "set", "lo", "up", ns=ns)
        sh("ip", "addr", "add", SERVER + "/32", "dev", "lo", ns=ns)
        sh("ip", "addr", "add", REJECTED + "/32", "dev", "lo", ns=ns)
        xns.write_file(xns.TEMPLATE, xns.TEMPLATE_TEXT)
        xns.write_file(xns.OPTION_FILE, OPTIONS)
        sh("bash", xns.MAKE_CREDENTIALS, "--credwright", xns.CREDWRIGHT, "--bits", "2048")
        cls.gateway = GatewayProcess()
        # What the protected server sends goes into the gateway's tunnel device.
        sh("ip", "link", "set", "gtun", "up", ns=ns)
        sh("sysctl", "-w", "net.ipv4.conf.all.rp_filter=0", ns=ns)
        sh("sysctl", "-w", "net.ipv4.conf.gtun.rp_filter=0", ns=ns)
        sh("ip", "rule", "add", "from", SERVER, "lookup", "100", ns=ns)
        sh("ip", "route", "add", "default", "dev", "gtun", "table", "100", ns=ns)
        cls.echo = xns.EchoServer().__enter__()
        cls.service = xns.Service()
        cls.service.wait_started()
        xns.wait_for(lambda: xns.driver_type()[0] == "OK", what="gRPC server")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.assert_stops(cls.service)
        finally:
            cls.echo.__exit__(None, None, None)
            cls.gateway.close()
            xns.sh("ip", "netns", "del", xns.PEER_NS, check=False)

    @staticmethod
    def assert_stops(service):
        status = service.stop()
        assert status == 0, service.console()

    def on(self, address):
        xns.PEER = address

    def test_1_a_peer_with_another_certificate_is_refused(self):
        self.assertNotEqual(apply_policies("client_send"), "OK")

    def test_1_an_edited_option_file_is_applied_to_the_loggers(self):
        before = self.service.common_log().count("Option file applied successfully.")
        xns.write_file(xns.OPTION_FILE, OPTIONS + "# edited\n")
        xns.wait_for(lambda: self.service.common_log().count("Option file applied successfully.") > before,
                     timeout=10, what="the option file applied")

    def test_2_traffic_crosses_the_tunnel_and_only_datagrams_cross_the_link(self):
        self.assertEqual(apply_policies(), "OK")
        before = self.gateway.ask("stats")
        self.on(SERVER)
        self.assertTrue(xns.ping(), "ping through the tunnel")
        udp = UdpClient()
        self.addCleanup(udp.close)
        for kind in PAYLOADS:
            with self.subTest(kind):
                start = self.gateway.ask("stats")
                self.assertTrue(tcp_round_trip(kind, 300000, SERVER), "TCP through the tunnel")
                message = PAYLOADS[kind](1300)
                self.assertEqual(udp.exchange(message), message, "UDP through the tunnel")
                assert_compression(self, kind, start, self.gateway.ask("stats"))
        after = self.gateway.ask("stats")
        self.assertEqual(after["refused"], {}, after)
        self.assertGreaterEqual(after["probes"], 1, after)  # the route probe to the new gateway
        self.assertGreater(after["opened"] - before["opened"], 50, after)
        self.assertGreater(after["sent"] - before["sent"], 50, after)
        self.assertEqual(after["clear"], 0, "protected traffic crossed the link in the clear: %s" % after)
        self.assertGreater(after["tunnel"], after["opened"], after)

        # A restart writes the totals of the user's traffic since the last one, by protocol.
        lines = totals_lines()
        self.assertEqual(xns.call_remove_all(), "OK")
        xns.wait_for(lambda: len(totals_lines()) > len(lines), what="the totals line of the restart")
        self.gateway.ask("reset")  # the restarted service numbers its datagrams from 1 again
        counts = re.search(r"TCP:(\d+) +UDP:(\d+) +ICMP:(\d+) ", totals_lines()[-1])
        self.assertIsNotNone(counts, totals_lines()[-1])
        tcp, udp_packets, icmp = map(int, counts.groups())
        self.assertGreater(tcp, 3 * 300000 // 1400, totals_lines()[-1])  # the echoed data at least
        self.assertGreaterEqual(udp_packets, 3, totals_lines()[-1])
        self.assertGreaterEqual(icmp, 3, totals_lines()[-1])

    def test_3_unprotected_traffic_passes_in_the_clear_and_rejected_traffic_is_dropped(self):
        self.assertEqual(apply_policies(), "OK")
        before = self.gateway.ask("stats")
        self.on(GATEWAY)
        self.assertTrue(xns.ping(), "ping to the unprotected link")
        self.assertGreater(self.gateway.ask("stats")["other"], before["other"])
        self.on(REJECTED)
        self.assertFalse(xns.ping(count=2), "ping to the rejected network")

    def test_4_datagrams_from_the_gateway_are_checked(self):
        self.assertEqual(apply_policies(), "OK")
        udp = UdpClient()
        self.addCleanup(udp.close)
        self.assertEqual(udp.exchange(b"first"), b"first")
        sequence = self.gateway.ask("stats")["sequence"]
        cases = [
            ("replayed", "replay", False),
            ("damaged", "damage", False),
            ("unknown SPI", "unknown", False),
            ("ahead", "resend %d" % (sequence + 100), True),
            ("late in window", "resend %d" % (sequence + 95), True),
            ("late replayed", "resend %d" % (sequence + 95), False),
            ("64 below", "resend %d" % (sequence + 36), False),
        ]
        for what, command, delivered in cases:
            with self.subTest(what):
                self.assertEqual(self.gateway.ask(command), {"done": command.split()[0]})
                self.assertEqual(udp.receive() is not None, delivered)

    def test_6_a_dynamic_source_port_is_the_port_logged(self):
        logged = r"Src Port: (\d+)"
        before = len(re.findall(logged, self.service.common_log()))
        xns.write_file(xns.OPTION_FILE, OPTIONS.replace("[XANT]\n", "[XANT]\nDynamicPort = true\n"))
        self.addCleanup(xns.write_file, xns.OPTION_FILE, OPTIONS)
        self.assertEqual(xns.call_remove_all(), "OK")  # a restart reads the option file again
        xns.wait_for(lambda: len(re.findall(logged, self.service.common_log())) > before, what="the source port")
        port = int(re.findall(logged, self.service.common_log())[-1])
        # The gateway takes datagrams from that port only and answers to it.
        self.assertEqual(self.gateway.ask("client-port %d" % port), {"done": "client-port"})
        self.addCleanup(self.gateway.ask, "client-port 999")
        self.gateway.ask("reset")
        before = self.gateway.ask("stats")
        self.assertEqual(apply_policies(), "OK")
        udp = UdpClient()
        self.addCleanup(udp.close)
        self.assertEqual(udp.exchange(b"dynamic"), b"dynamic", "UDP through the tunnel from port %d" % port)
        after = self.gateway.ask("stats")
        self.assertEqual(after["refused"], before["refused"], after)
        self.assertGreater(after["opened"], before["opened"], after)


def totals_lines():
    return [line for line in xns.read_text(STATUS_LOG).splitlines() if "UserInfo-Statistics" in line]


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
