#!/usr/bin/python3
"""IP fragments on XANT-C's two inbound paths: in the clear and out of the tunnel.

Runs inside the sandbox, on the gateway test's namespaces, with the template queueing the
link's packets in the raw table's PREROUTING, where the kernel has not yet put fragments
together (it does so after the verdicts). The built-in entries are in force (the predefined
policy key is installed and the port set over gRPC); the tunnel's server access policy names
the server's port 5003. The fragments are made with scapy.

In the clear the unprotected peer's kernel sends them and the host's stack must get the
datagram whole. Through the tunnel the test gateway seals each piece; XANT-C's verdict on each
datagram is read from its traffic log (the kernel does not reassemble fragments that a queue
verdict wrote into a packet, so the host's stack cannot tell), and whole packets are checked
at the host as well.

  fragments_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs
"""
import os
import re
import socket
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tunnel_gateway_test as gw  # noqa: E402  (takes its five arguments from sys.argv)

from scapy.layers.inet import IP, TCP, UDP, fragment  # noqa: E402
from scapy.packet import Raw  # noqa: E402

xns = gw.xns
TEMPLATE_TEXT = """# the link's packets go to queue 0 before the kernel reassembles them
iptables -t raw -A PREROUTING -i xv0 -j NFQUEUE --queue-num 0
iptables -A OUTPUT -o xv0 -j NFQUEUE --queue-num 0
"""
OPTIONS = gw.OPTIONS.replace("[XANT]\n", "[XANT]\nLoggingTraffics = true\n") + """[Xant_Traffics_Log]
Level = trace
FlushLevel = trace
"""
LOG_FILTER = "/etc/xant/log_filter.txt"
TRAFFIC_LOGS = "/var/log/xant/xant_traffics%d.log"
PREDEFINED_KEY = "/etc/xant/predefined_policy.key"
HOST_PORT = 5300
SERVER_PORT = 5003
SEND_RAW = r"""
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
for packet in sys.argv[1:]:
    data = bytes.fromhex(packet)
    s.sendto(data, (socket.inet_ntoa(data[16:20]), 0))
"""


def packets(source, protocol, source_port, fragmented, marker):
    """A datagram to the host: 300 payload bytes whole, or 2,000 in three fragments."""
    transport = UDP(sport=source_port, dport=HOST_PORT) if protocol == 17 else \
        TCP(sport=source_port, dport=HOST_PORT, flags="A", seq=1, ack=1)
    datagram = IP(src=source, dst=gw.CLIENT, id=int.from_bytes(os.urandom(2), "big"), ttl=64) / transport / \
        Raw(marker.ljust(2000 if fragmented else 300, b"."))
    if not fragmented:
        return [bytes(datagram)]
    pieces = [bytes(piece) for piece in fragment(datagram, fragsize=800)]
    assert len(pieces) == 3 and all(len(piece) <= 1400 for piece in pieces)
    return pieces


class Receiver:
    """What reaches the host's stack on HOST_PORT: a UDP socket, or a raw socket for TCP."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.socket.close()

    def __init__(self, protocol):
        if protocol == 17:
            self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.socket.bind((gw.CLIENT, HOST_PORT))
        else:
            self.socket = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_TCP)

    def got(self, marker, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.socket.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                if marker in self.socket.recv(65536):
                    return True
            except socket.timeout:
                break
        return False


def verdict(sequence):
    """XANT-C's word on the gateway's datagram of that sequence number: "Fin" when it let the
    inner packet go on, else the code it gave."""
    found = []

    def logged():
        text = "".join(xns.read_text(TRAFFIC_LOGS % worker) for worker in range(2))
        found[:] = re.findall(r" S= %d +\[.*" % sequence, text)
        return bool(found)
    xns.wait_for(logged, what="the traffic line of datagram %d" % sequence)
    line = found[0].rstrip()
    if line.endswith(" Fin"):
        return "Fin"
    code = re.search(r"PRAX_[A-Z_]+", line)
    return code.group(0) if code else line


def set_prax_port(port):
    import prax_c_pb2
    import prax_c_pb2_grpc
    with xns.channel() as link:
        prax_c_pb2_grpc.PraxCStub(link).setPraxPort(prax_c_pb2.PraxPortRequest(port=port), timeout=10)


class FragmentsTest(unittest.TestCase):
    assert_stops = staticmethod(gw.TunnelGatewayTest.assert_stops)

    @classmethod
    def setUpClass(cls):
        xns.write_file(PREDEFINED_KEY, os.urandom(16).hex() + "\n", 0o600)
        xns.write_file(LOG_FILTER, "# every packet\nlogfilter 0 0 0 0 0 0 0\n")
        xns.TEMPLATE_TEXT = TEMPLATE_TEXT
        gw.OPTIONS = OPTIONS
        gw.TunnelGatewayTest.setUpClass.__func__(cls)
        set_prax_port(999)  # the built-in entries come with the port

    @classmethod
    def tearDownClass(cls):
        gw.TunnelGatewayTest.tearDownClass.__func__(cls)

    def test_1_non_first_fragments_in_the_clear_pass_the_built_in_entries(self):
        cases = [
            # The built-in entries want these ports' traffic through the tunnel.
            ("UDP from port 893, whole", 17, 893, False, False),
            ("TCP from port 892, whole", 6, 892, False, False),
            # Later fragments carry no ports: those entries do not take them.
            ("UDP fragments", 17, 5002, True, True),
            ("TCP fragments", 6, 40000, True, True),
        ]
        for what, protocol, source_port, fragmented, arrives in cases:
            with self.subTest(what):
                marker = b"fragment-case-" + os.urandom(6).hex().encode()
                with Receiver(protocol) as receiver:
                    pieces = packets(gw.GATEWAY, protocol, source_port, fragmented, marker)
                    xns.sh("/usr/bin/python3", "-c", SEND_RAW, *[piece.hex() for piece in pieces], ns=xns.PEER_NS)
                    self.assertEqual(receiver.got(marker, timeout=3.0 if arrives else 1.0), arrives)

    def test_2_inner_fragments_pass_an_entry_that_names_ports(self):
        request = gw.policies_request()
        server = request.server_access_policies.server_access_policies[0]
        server.protocol, server.start_port, server.end_port = 0, SERVER_PORT, SERVER_PORT
        self.assertEqual(gw.apply_policies(request=request), "OK")
        cases = [
            # (what, protocol, server's port, fragmented, XANT-C's verdict on each datagram)
            ("whole from the named port", 17, SERVER_PORT, False, "Fin"),
            ("whole from another port", 17, SERVER_PORT + 1, False, "PRAX_DECAPSULATED_MATCH_FAIL"),
            ("UDP fragments from the named port", 17, SERVER_PORT, True, "Fin"),
            ("TCP fragments from the named port", 6, SERVER_PORT, True, "Fin"),
        ]
        for what, protocol, source_port, fragmented, expected in cases:
            with self.subTest(what):
                marker = b"fragment-case-" + os.urandom(6).hex().encode()
                with Receiver(protocol) as receiver:
                    sequences = []
                    for piece in packets(gw.SERVER, protocol, source_port, fragmented, marker):
                        answer = self.gateway.ask("inner " + piece.hex())
                        self.assertEqual(answer["done"], "inner", answer)
                        sequences.append(answer["sequence"])
                    self.assertEqual([verdict(sequence) for sequence in sequences], [expected] * len(sequences))
                    if not fragmented:
                        self.assertEqual(receiver.got(marker, timeout=3.0 if expected == "Fin" else 1.0),
                                         expected == "Fin")
        stats = self.gateway.ask("stats")
        self.assertEqual(stats["refused"], {}, stats)


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
