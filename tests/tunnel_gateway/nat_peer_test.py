#!/usr/bin/python3
"""A tunnel peer behind address translation reaches XANT-C and gets a virtual address.

Runs inside the sandbox. XANT-C's link (10.99.0.1) leads to a NAT namespace (10.99.0.2
outside, 10.66.0.1 inside) that masquerades what leaves it to outside ports 40000-40099;
behind it the peer namespace (10.66.0.2) runs the Python test gateway as a remote peer whose
inner address is 10.55.0.5. XANT-C's policies (advanced items over gRPC): datagrams from the
peer's network open under one SPI, what is sent to the virtual network is sealed under the
other, and the peer's traffic is forwarded with a pool address as its source. With --compressed
both tunnel items, and the peer's two associations, compress.

  nat_peer_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs [--compressed]
"""
import os
import re
import socket
import sys
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tunnel_service"))
import xant_namespace_test as xns  # noqa: E402  (takes its five arguments from sys.argv)
import tunnel_gateway_test as tgw  # noqa: E402

NAT_NS, PEER_NS = "xantnat", "xantpeer"
HOST, NAT_OUTSIDE, NAT_INSIDE, PEER_LINK = "10.99.0.1", "10.99.0.2", "10.66.0.1", "10.66.0.2"
PEER_INNER = "10.55.0.5"
FIRST_POOL_ADDRESS = "10.252.0.1"
ECHO_PORT, PEER_ECHO_PORT = 5004, 5003
SPI = 0x2000
KEYS = {"in_hash": "55" * 20, "in_cipher": "66" * 16, "out_hash": "77" * 20, "out_cipher": "88" * 16}
OPTIONS = """[XANT]
CPUCore = 2
LoggingTraffics = true
[Xant_Traffics_Log]
Level = trace
FlushLevel = trace
[Xant_Common_Log]
Level = info
[Xant_Policies_Log]
Level = info
FlushLevel = info
"""
POLICIES_LOG = "/var/log/xant/xant_policies.log"
TRAFFIC_LOGS = "/var/log/xant/xant_traffics%d.log"
PEER_SEND = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 0))
s.settimeout(1.0)
for attempt in range(5):
    message = b"from-peer-%d" % attempt
    s.sendto(message, (sys.argv[2], int(sys.argv[3])))
    try:
        if s.recvfrom(65536)[0] == message:
            print("echoed")
            break
    except socket.timeout:
        pass
"""
numeric, network_order, SHA1_AES = tgw.numeric, tgw.network_order, tgw.SHA1_AES


def item(request, direction, source, destination, action, **fields):
    """One advanced policy item; an address of None stands for the host's own addresses."""
    policy = request.advanced_policies.advanced_policies.add()
    policy.direction = direction
    for selector, prefix in ((source, "source"), (destination, "destination")):
        if selector is None:
            setattr(policy, prefix + "_address_state", 0)
        else:
            setattr(policy, prefix + "_address_state", 2)
            setattr(policy, prefix + "_ip", numeric(selector[0]))
            setattr(policy, prefix + "_subnet_mask", numeric(selector[1]))
    policy.action = action
    for name, value in fields.items():
        setattr(policy, name, value)
    return policy


def policies_request():
    import prax_c_pb2
    request = prax_c_pb2.PoliciesRequest()
    request.client_connection_info.client_ip = network_order(HOST)
    pool = ("10.252.0.0", "255.252.0.0")
    peer = ("10.55.0.0", "255.255.255.0")
    # To the virtual network: sealed for the peer (its NAT's address is only the default).
    item(request, 1, None, pool, SHA1_AES, tunnel_id=SPI, authentication_key=bytes.fromhex(KEYS["in_hash"]),
         cryptography_key=bytes.fromhex(KEYS["in_cipher"]), source_tunnel_address_state=0,
         destination_tunnel_address_state=1, destination_tunnel_ip=numeric(NAT_OUTSIDE),
         should_compress=tgw.COMPRESSION)
    # From the peer's network: opened under the peer's SPI, from any outside address.
    item(request, 0, peer, None, SHA1_AES, tunnel_id=SPI + 1, authentication_key=bytes.fromhex(KEYS["out_hash"]),
         cryptography_key=bytes.fromhex(KEYS["out_cipher"]), should_compress=tgw.COMPRESSION)
    # The opened packets go on with a pool address as their source; the answers to it pass.
    item(request, 1, peer, None, 0, virtual_ip=0)
    item(request, 0, None, pool, 0)
    return request


class HostEcho:
    """UDP echo on XANT-C's side that notes the sources it saw."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((HOST, ECHO_PORT))
        self.sources = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                data, peer = self.socket.recvfrom(65536)
            except OSError:
                return
            self.sources.append(peer[0])
            self.socket.sendto(data, peer)

    def close(self):
        self.socket.close()


def peer_sends():
    """The peer sends from its inner address to the echo on XANT-C's side; True when echoed."""
    result = xns.sh("/usr/bin/python3", "-c", PEER_SEND, PEER_INNER, HOST, str(ECHO_PORT), ns=PEER_NS,
                    check=False)
    return result.stdout.strip() == "echoed"


def host_sends(address, size=0, attempts=5, kind="text"):
    """XANT-C's side sends to the peer's echo at its virtual address (a message of `size`
    bytes of one kind of traffic); the answer's source."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.settimeout(1.0)
        for attempt in range(attempts):
            message = (b"from-host-%d " % attempt + tgw.PAYLOADS[kind](size))[:max(size, 12)]
            udp.sendto(message, (address, PEER_ECHO_PORT))
            try:
                data, source = udp.recvfrom(65536)
                if data == message:
                    return source[0]
            except socket.timeout:
                continue
    return None


def traffic_logs():
    return "".join(xns.read_text(TRAFFIC_LOGS % worker) for worker in range(2))


def nat_changes():
    return re.findall(r"Nat changes detected \((?:Specific|Not using) FL\) \[([\d.]+):(\d+)\]->\[([\d.]+):(\d+)\]\.",
                      xns.read_text(POLICIES_LOG))


class NatPeerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sh = xns.sh
        for ns in (NAT_NS, PEER_NS):
            sh("ip", "netns", "add", ns)
            sh("ip", "link", "set", "lo", "up", ns=ns)
        sh("ip", "link", "add", "xv0", "type", "veth", "peer", "name", "xv1", "netns", NAT_NS)
        sh("ip", "addr", "add", HOST + "/24", "dev", "xv0")
        sh("ip", "link", "set", "xv0", "up")
        sh("ip", "route", "add", "10.252.0.0/14", "via", NAT_OUTSIDE)
        sh("ip", "addr", "add", NAT_OUTSIDE + "/24", "dev", "xv1", ns=NAT_NS)
        sh("ip", "link", "set", "xv1", "up", ns=NAT_NS)
        sh("ip", "link", "add", "nv0", "netns", NAT_NS, "type", "veth", "peer", "name", "nv1", "netns", PEER_NS)
        sh("ip", "addr", "add", NAT_INSIDE + "/24", "dev", "nv0", ns=NAT_NS)
        sh("ip", "link", "set", "nv0", "up", ns=NAT_NS)
        sh("sysctl", "-w", "net.ipv4.ip_forward=1", ns=NAT_NS)
        sh("iptables", "-t", "nat", "-A", "POSTROUTING", "-o", "xv1", "-p", "udp", "-j", "MASQUERADE",
           "--to-ports", "40000-40099", ns=NAT_NS)
        sh("iptables", "-t", "nat", "-A", "POSTROUTING", "-o", "xv1", "-j", "MASQUERADE", ns=NAT_NS)
        sh("ip", "addr", "add", PEER_LINK + "/24", "dev", "nv1", ns=PEER_NS)
        sh("ip", "link", "set", "nv1", "up", ns=PEER_NS)
        sh("ip", "route", "add", "default", "via", NAT_INSIDE, ns=PEER_NS)
        sh("ip", "addr", "add", PEER_INNER + "/32", "dev", "lo", ns=PEER_NS)
        xns.write_file(xns.TEMPLATE, xns.TEMPLATE_TEXT)
        xns.write_file(xns.OPTION_FILE, OPTIONS)
        sh("bash", xns.MAKE_CREDENTIALS, "--credwright", xns.CREDWRIGHT, "--bits", "2048")
        cls.peer = tgw.GatewayProcess(PEER_NS, client=HOST, gateway=PEER_LINK, spi=SPI, protected="10.55.0.0/24",
                                      link="nv1", echo=PEER_INNER, echo_port=PEER_ECHO_PORT, **KEYS)
        # What the peer's inner address sends goes into its tunnel device.
        sh("ip", "link", "set", "gtun", "up", ns=PEER_NS)
        sh("sysctl", "-w", "net.ipv4.conf.all.rp_filter=0", ns=PEER_NS)
        sh("sysctl", "-w", "net.ipv4.conf.gtun.rp_filter=0", ns=PEER_NS)
        sh("ip", "rule", "add", "from", PEER_INNER, "lookup", "100", ns=PEER_NS)
        sh("ip", "route", "add", "default", "dev", "gtun", "table", "100", ns=PEER_NS)
        cls.echo = HostEcho()
        cls.service = xns.Service()
        cls.service.wait_started()
        xns.wait_for(lambda: xns.driver_type()[0] == "OK", what="gRPC server")
        assert tgw.apply_policies(request=policies_request()) == "OK"

    @classmethod
    def tearDownClass(cls):
        try:
            status = cls.service.stop()
            assert status == 0, cls.service.console()
        finally:
            cls.echo.close()
            cls.peer.close()
            for ns in (PEER_NS, NAT_NS):
                xns.sh("ip", "netns", "del", ns, check=False)

    def test_1_peer_keeps_its_pool_address_across_an_outside_port_change(self):
        # The peer speaks first: it is given the pool's first address.
        self.assertTrue(peer_sends(), "the peer's traffic through the NAT and the tunnel")
        self.assertEqual(set(self.echo.sources), {FIRST_POOL_ADDRESS})
        self.assertIn("[VIP: %s]" % FIRST_POOL_ADDRESS, xns.read_text(POLICIES_LOG))
        # And the other way: XANT-C's side reaches the peer at its virtual address.
        self.assertEqual(host_sends(FIRST_POOL_ADDRESS), FIRST_POOL_ADDRESS)
        for kind in tgw.PAYLOADS:
            with self.subTest(kind):
                before = self.peer.ask("stats")
                self.assertEqual(host_sends(FIRST_POOL_ADDRESS, size=1100, kind=kind), FIRST_POOL_ADDRESS)
                tgw.assert_compression(self, kind, before, self.peer.ask("stats"))
        stats = self.peer.ask("stats")
        self.assertEqual(stats["refused"], {}, stats)
        self.assertEqual(nat_changes(), [])

        # The peer's datagrams leave from another port: the NAT maps them to another outside port.
        self.assertEqual(self.peer.ask("rebind 998"), {"done": "rebind"})
        sources = len(self.echo.sources)
        self.assertTrue(peer_sends(), "the peer's traffic after the port change")
        self.assertEqual(set(self.echo.sources[sources:]), {FIRST_POOL_ADDRESS}, "the address is kept")
        changes = nat_changes()
        self.assertEqual(len(changes), 1, changes)
        old_address, old_port, new_address, new_port = changes[0]
        self.assertEqual((old_address, new_address), (NAT_OUTSIDE, NAT_OUTSIDE))
        self.assertNotEqual(old_port, new_port)
        for port in (old_port, new_port):
            self.assertTrue(40000 <= int(port) <= 40099, changes)
        # The answers follow the new mapping.
        self.assertEqual(host_sends(FIRST_POOL_ADDRESS), FIRST_POOL_ADDRESS)
        stats = self.peer.ask("stats")
        self.assertEqual(stats["refused"], {}, stats)
        self.assertEqual(nat_changes(), changes, "one change, logged once")

    def test_2_a_routers_fragmentation_needed_message_is_told_in_the_traffic_log(self):
        self.assertTrue(peer_sends(), "the peer has its address")
        # The NAT's link to the peer takes 1,200 bytes: a larger tunnel datagram (sent with
        # don't-fragment) is answered by the NAT with ICMP type 3 code 4.
        xns.sh("ip", "link", "set", "nv0", "mtu", "1200", ns=NAT_NS)
        self.addCleanup(xns.sh, "ip", "link", "set", "nv0", "mtu", "1500", ns=NAT_NS)
        self.assertIsNone(host_sends(FIRST_POOL_ADDRESS, size=1250, attempts=2, kind="random"),
                          "too big for the peer's link")
        told = "%s says to %s that mtu for %s should set to 1200. Forwarding it too " % (NAT_OUTSIDE, HOST,
                                                                                         NAT_OUTSIDE)
        xns.wait_for(lambda: told in traffic_logs(), timeout=10, what="the message in the traffic log")
        # Smaller traffic still flows both ways.
        self.assertEqual(host_sends(FIRST_POOL_ADDRESS), FIRST_POOL_ADDRESS)


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
