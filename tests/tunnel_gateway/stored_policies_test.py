#!/usr/bin/python3
"""Modern policies stored by XANT-C and applied again after a restart, checked with traffic
through the Python test gateway.

Runs inside the sandbox, on the gateway test's namespaces. One login sends three modern
policies over gRPC: a tunnel through the gateway to 10.77.0.0/24 and a firewall reject of
10.98.0.0/24, both system policies (apply time 0), and a login-time reject of 10.97.0.0/24
(apply time 3). The store's password is set in its root-only file. After a restart of the
program, with no policies sent again, the two system policies hold and the login-time one is
gone. With --compressed the tunnel policy compresses, after the restart too.

  stored_policies_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs [--compressed]
"""
import os
import socket
import stat
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tunnel_gateway_test as gw  # noqa: E402  (takes its five arguments from sys.argv)

xns = gw.xns
sys.path.insert(0, os.path.join(HERE, "..", "zelk"))
_argv, sys.argv = sys.argv, [sys.argv[0], "", os.path.join(HERE, "..", "zelk")]
sys.path.insert(0, os.path.join(HERE, "..", "policy_store"))
import store_check  # noqa: E402  (the independent reader of the store)
sys.argv = _argv

STORE = "/etc/xant/modern_policy.ini"
PASSWORD_FILE = "/etc/xant/modern_policy.key"
PASSWORD = "a password of this site"
LOGIN_ONLY = "10.97.0.1"
TUNNEL_ID = 0x3000
AES, SHA1 = 0x1004, 0x5005
# The gateway keys both directions of the wizard tunnel alike.
CIPHER_KEY, HASH_KEY = "5a" * 16, "c3" * 20
RECORD = 944


def numeric(address):
    return int.from_bytes(socket.inet_aton(address), "big")


def modern_request():
    import prax_c_pb2
    request = prax_c_pb2.PoliciesRequest()
    info = request.client_connection_info
    info.client_ip = gw.network_order(gw.CLIENT)
    info.connected_server_ip = info.received_server_ip = gw.network_order(gw.GATEWAY)
    info.user_id = 7
    policies = request.modern_policies.modern_policies

    tunnel = policies.add()
    tunnel.policy_id, tunnel.policy_name, tunnel.apply_time, tunnel.is_enable = 1, "to the servers", 0, True
    tunnel.policy_type = 1
    tunnel.source_tunnel_type, tunnel.source_tunnel_value = 0, "Me"
    tunnel.destination_tunnel_type, tunnel.destination_tunnel_value = 3, "10.77.0.0/24"
    tunnel.direction_type, tunnel.protocol_type = 0, 0
    tunnel.encryption_algorithm, tunnel.integrity_algorithm = AES, SHA1
    # Hexadecimal text; the gateway keys its hash with the bytes it spells.
    tunnel.encryption_key, tunnel.integrity_key = CIPHER_KEY.encode(), HASH_KEY.encode()
    tunnel.tunnel_id = TUNNEL_ID
    tunnel.must_compress = gw.COMPRESSION
    tunnel.detail_source_tunnel_type, tunnel.detail_source_tunnel_value = 1, numeric(gw.CLIENT)
    tunnel.detail_destination_tunnel_type, tunnel.detail_destination_tunnel_value = 1, numeric(gw.GATEWAY)

    for policy_id, apply_time, network in ((2, 0, str(numeric("10.98.0.0")) + "/24"), (3, 3, "10.97.0.0/24")):
        reject = policies.add()
        reject.policy_id, reject.apply_time, reject.is_enable = policy_id, apply_time, True
        reject.policy_type, reject.direction_type, reject.protocol_type = 3, 8, 0  # firewall, reject
        reject.source_tunnel_type, reject.source_tunnel_value = 0, "Me"
        reject.destination_tunnel_type, reject.destination_tunnel_value = 3, network
    return request


def apply_modern():
    import prax_c_pb2_grpc
    with xns.channel() as link:
        prax_c_pb2_grpc.PraxCStub(link).applyPolicies(modern_request(), timeout=10)


def stored_records(password):
    with open(STORE, "rb") as f:
        data = store_check.read_store(f.read(), password)
    assert len(data) % RECORD == 0, len(data)
    return [(struct.unpack("<I", data[at:at + 4])[0], data[at + 6]) for at in range(0, len(data), RECORD)]


class StoredPoliciesTest(unittest.TestCase):
    assert_stops = staticmethod(gw.TunnelGatewayTest.assert_stops)

    @classmethod
    def setUpClass(cls):
        xns.write_file(PASSWORD_FILE, PASSWORD + "\n", 0o600)
        gw.KEYS.update(in_hash=HASH_KEY, in_cipher=CIPHER_KEY, out_hash=HASH_KEY, out_cipher=CIPHER_KEY)
        gw.SPI = TUNNEL_ID
        gw.TunnelGatewayTest.setUpClass.__func__(cls)
        xns.sh("ip", "route", "add", "10.97.0.0/24", "via", gw.GATEWAY)
        xns.sh("ip", "addr", "add", LOGIN_ONLY + "/32", "dev", "lo", ns=xns.PEER_NS)

    @classmethod
    def tearDownClass(cls):
        gw.TunnelGatewayTest.tearDownClass.__func__(cls)

    @classmethod
    def restart_gateway(cls):
        """A fresh gateway: the restarted service counts its sequence numbers from the start."""
        cls.gateway.close()
        cls.gateway = gw.GatewayProcess()
        ns = xns.PEER_NS
        xns.sh("ip", "link", "set", "gtun", "up", ns=ns)
        xns.sh("sysctl", "-w", "net.ipv4.conf.gtun.rp_filter=0", ns=ns)
        xns.sh("ip", "route", "add", "default", "dev", "gtun", "table", "100", ns=ns)

    def assert_traffic(self, login_only_passes):
        before = self.gateway.ask("stats")
        xns.PEER = gw.SERVER
        self.assertTrue(xns.ping(), "ping through the tunnel")
        for kind in gw.PAYLOADS:
            with self.subTest(kind):
                start = self.gateway.ask("stats")
                self.assertTrue(gw.tcp_round_trip(kind, 100000, gw.SERVER), "TCP through the tunnel")
                gw.assert_compression(self, kind, start, self.gateway.ask("stats"))
        udp = gw.UdpClient()
        self.addCleanup(udp.close)
        self.assertEqual(udp.exchange(b"stored"), b"stored", "UDP through the tunnel")
        after = self.gateway.ask("stats")
        self.assertEqual(after["refused"], {}, after)
        self.assertGreater(after["opened"] - before["opened"], 20, after)
        self.assertEqual(after["clear"], before["clear"], "protected traffic crossed the link in the clear: %s" % after)
        xns.PEER = gw.REJECTED
        self.assertFalse(xns.ping(count=2), "ping to the rejected network")
        xns.PEER = LOGIN_ONLY
        self.assertEqual(xns.ping(count=2), login_only_passes, "ping to the login-time network")

    @classmethod
    def restart_service(cls):
        assert cls.service.stop() == 0, cls.service.console()
        cls.service = xns.Service()
        cls.service.wait_started()

    def test_a_store_under_another_password_gives_no_policies_and_its_reason(self):
        with open(STORE, "wb") as f:
            f.write(store_check.write_store(bytes(RECORD), PASSWORD + " of old"))
        self.addCleanup(os.unlink, STORE)
        self.restart_service()
        xns.PEER = gw.SERVER
        self.assertFalse(xns.ping(count=2), "no tunnel without the stored policies")
        self.restart_service()  # the log is complete once the service stopped
        self.assertIn("Policy store %s ignored: The password is incorrect." % STORE, self.service.common_log())

    def test_system_policies_survive_a_restart_and_login_time_ones_do_not(self):
        self.assertFalse(os.path.exists(STORE))
        apply_modern()
        self.assert_traffic(login_only_passes=False)

        mode = os.stat(STORE).st_mode
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        self.assertEqual(stored_records(PASSWORD), [(1, 0), (2, 0)], "the system policies alone are stored")
        with self.assertRaises(AssertionError):
            stored_records(store_check.FACTORY)

        self.restart_service()
        self.restart_gateway()
        self.assert_traffic(login_only_passes=True)
        self.assertEqual(stored_records(PASSWORD), [(1, 0), (2, 0)], "the store stays as it was")


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
