"""XANT-C in a network namespace: traffic through NFQUEUE, firewall rules, stops and restarts.

Runs inside the sandbox (private mount and network namespaces). A second namespace joined by a
veth pair stands for the network; the template queues the veth's OUTPUT and INPUT to queue 0,
so nothing crosses the veth unless the service gives the verdicts.

  xant_namespace_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

XANT, ACCEPT_LOOP, CREDWRIGHT, MAKE_CREDENTIALS, STUBS = sys.argv[1:6]
del sys.argv[1:6]
sys.path.insert(0, STUBS)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from tcp_echo import echoed  # noqa: E402
# The sanitizer runtime preloaded for Python must not reach the programs run here.
os.environ.pop("LD_PRELOAD", None)

PEER_NS = "xantpeer"
LOCAL, PEER = "10.99.0.1", "10.99.0.2"
TEMPLATE = "/etc/xant/netfilter.template"
TEMPLATE_TEXT = """# traffic of the test link goes to queue 0
iptables -A OUTPUT -o xv0 -j NFQUEUE --queue-num 0
iptables -I INPUT 1 -i xv0 -j NFQUEUE --queue-num 0
iptables -P FORWARD ACCEPT
"""
OPTION_FILE = "/etc/xant/client.ini"
OPTIONS = """[XANT]
CPUCore = 4
[Xant_Status_Log]
Level = info
[Xant_Common_Log]
Level = info
"""
STATUS_LOG = "/var/log/xant/xant_status.log"


def sh(*argv, check=True, ns=None):
    if ns:
        argv = ("ip", "netns", "exec", ns) + argv
    return subprocess.run(argv, check=check, capture_output=True, text=True)


def queue_rules():
    """Our NFQUEUE rules in the filter table, as iptables lists them."""
    text = sh("iptables", "-S").stdout
    return [line for line in text.splitlines() if "NFQUEUE" in line]


def queue_sequence():
    """Packets handed to queue 0 so far (id_sequence of the queue table)."""
    try:
        with open("/proc/net/netfilter/nfnetlink_queue") as table:
            for line in table:
                fields = line.split()
                if fields and fields[0] == "0":
                    return int(fields[7])
    except FileNotFoundError:
        pass
    return 0


def wait_for(predicate, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Service:
    """One XANT-C -r run with its console output in a file."""

    def __init__(self, *extra):
        self.log = open("/tmp/xant-console-%d.txt" % time.monotonic_ns(), "w+")
        self.process = subprocess.Popen([XANT, "-r", *extra], stdout=self.log, stderr=subprocess.STDOUT)

    def console(self):
        self.log.flush()
        with open(self.log.name) as text:
            return text.read()

    def __del__(self):
        self.log.close()

    def wait_started(self):
        wait_for(lambda: "Packet Filtering Started" in self.common_log() or self.process.poll() is not None,
                 what="service start")
        wait_for(lambda: "Press 'Ctrl + C'" in self.console() or "load failed" in self.console()
                 or "could not be opened" in self.console(), what="driver start")

    @staticmethod
    def common_log():
        try:
            with open("/var/log/xant/xant.log") as text:
                return text.read()
        except FileNotFoundError:
            return ""

    def stop(self, sig=signal.SIGTERM, timeout=30):
        self.process.send_signal(sig)
        return self.process.wait(timeout=timeout)

    def kill(self):
        self.process.kill()
        self.process.wait()


class EchoServer:
    """TCP and UDP echo on the peer's side of the veth, run in the peer namespace."""

    CODE = r"""
import socket, threading
def tcp():
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("0.0.0.0", 5001)); s.listen(128)
    while True:
        c, _ = s.accept()
        def serve(c=c):
            while True:
                data = c.recv(65536)
                if not data:
                    break
                c.sendall(data)
            c.close()
        threading.Thread(target=serve, daemon=True).start()
def udp():
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("0.0.0.0", 5002))
    while True:
        data, peer = u.recvfrom(65536); u.sendto(data, peer)
threading.Thread(target=udp, daemon=True).start()
print("ready", flush=True)
tcp()
"""

    def __enter__(self):
        self.process = subprocess.Popen(["ip", "netns", "exec", PEER_NS, "/usr/bin/python3", "-c", self.CODE],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def tcp_echo(size=200000, timeout=10):
    return echoed(os.urandom(size), PEER, 5001, timeout)


def udp_echo(timeout=3, size=0, attempts=5):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.settimeout(timeout)
        for attempt in range(attempts):
            message = (b"quilox-%d" % attempt).ljust(size, b"x")
            udp.sendto(message, (PEER, 5002))
            try:
                data, _ = udp.recvfrom(65536)
                if data == message:
                    return True
            except socket.timeout:
                continue
    return False


def ping(count=3):
    return sh("ping", "-c", str(count), "-i", "0.2", "-W", "2", PEER, check=False).returncode == 0


def read_text(path):
    try:
        with open(path) as text:
            return text.read()
    except FileNotFoundError:
        return ""


def write_file(path, text, mode=0o644):
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, mode)


class XantNamespaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sh("ip", "netns", "add", PEER_NS)
        sh("ip", "link", "add", "xv0", "type", "veth", "peer", "name", "xv1", "netns", PEER_NS)
        sh("ip", "addr", "add", LOCAL + "/24", "dev", "xv0")
        sh("ip", "link", "set", "xv0", "up")
        sh("ip", "addr", "add", PEER + "/24", "dev", "xv1", ns=PEER_NS)
        sh("ip", "link", "set", "xv1", "up", ns=PEER_NS)
        sh("ip", "link", "set", "lo", "up", ns=PEER_NS)
        write_file(TEMPLATE, TEMPLATE_TEXT)
        write_file(OPTION_FILE, OPTIONS)
        sh("bash", MAKE_CREDENTIALS, "--credwright", CREDWRIGHT, "--bits", "2048")
        cls.echo = EchoServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.echo.__exit__(None, None, None)
        sh("ip", "netns", "del", PEER_NS, check=False)

    def tearDown(self):
        # No test leaves rules behind for the next.
        for line in queue_rules():
            sh("iptables", *line.replace("-A", "-D", 1).split(), check=False)

    def run_traffic_and_stop(self, sig):
        service = Service()
        try:
            service.wait_started()
            self.assertEqual(sorted(queue_rules()), sorted([
                "-A INPUT -i xv0 -j NFQUEUE --queue-num 0",
                "-A OUTPUT -o xv0 -j NFQUEUE --queue-num 0"]))
            self.assertIn("WARNING: Wrong iptables rule detected. [line:4]", service.console())
            before = queue_sequence()
            self.assertTrue(ping(), "ping through the queue")
            self.assertTrue(tcp_echo(), "TCP through the queue")
            self.assertTrue(udp_echo(), "UDP through the queue")
            self.assertGreater(queue_sequence() - before, 20, "the traffic went through queue 0")
            status = service.stop(sig)
        finally:
            if service.process.poll() is None:
                service.kill()
        self.assertEqual(status, 0)
        self.assertEqual(queue_rules(), [])
        self.assertIn("Bye!", service.console())
        self.assertFalse(os.path.exists("/var/run/quiloxdown.sh"))

    def test_traffic_passes_and_sigterm_removes_the_rules(self):
        self.run_traffic_and_stop(signal.SIGTERM)

    def test_traffic_passes_and_sigint_removes_the_rules(self):
        self.run_traffic_and_stop(signal.SIGINT)

    def test_a_killed_service_started_again_leaves_one_set_of_rules(self):
        first = Service()
        first.wait_started()
        self.assertEqual(len(queue_rules()), 2)
        first.kill()
        self.assertEqual(len(queue_rules()), 2, "a killed service leaves its rules")
        self.assertFalse(ping(1), "with the rules and nobody reading the queue nothing passes")
        second = Service()
        try:
            second.wait_started()
            self.assertEqual(len(queue_rules()), 2)
            self.assertTrue(ping())
            self.assertEqual(second.stop(), 0)
        finally:
            if second.process.poll() is None:
                second.kill()
        self.assertEqual(queue_rules(), [])

    def test_a_template_edited_while_running_does_not_change_what_stop_removes(self):
        service = Service()
        try:
            service.wait_started()
            write_file(TEMPLATE, "iptables -A OUTPUT -o lo -j ACCEPT\n")
            self.assertEqual(service.stop(), 0)
        finally:
            write_file(TEMPLATE, TEMPLATE_TEXT)
            if service.process.poll() is None:
                service.kill()
        self.assertEqual(queue_rules(), [])

    def test_a_world_writable_template_is_refused(self):
        write_file(TEMPLATE, TEMPLATE_TEXT, 0o666)
        service = Service()
        try:
            service.wait_started()
            self.assertEqual(queue_rules(), [])
            self.assertIn("Can't generate required scripts!", service.common_log())
            self.assertEqual(service.stop(), 0)
        finally:
            write_file(TEMPLATE, TEMPLATE_TEXT)
            if service.process.poll() is None:
                service.kill()

    def test_a_queue_that_cannot_be_bound_installs_no_rules_and_reports_internal(self):
        holder = subprocess.Popen([ACCEPT_LOOP], stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "bound")
            service = Service()
            try:
                service.wait_started()
                self.assertEqual(queue_rules(), [])
                self.assertIn("could not be opened", service.console())
                code, _ = driver_type()
                self.assertEqual(code, "INTERNAL")
                self.assertEqual(service.stop(), 0)
            finally:
                if service.process.poll() is None:
                    service.kill()
        finally:
            holder.terminate()
            holder.wait()

    def test_packets_over_1500_bytes_follow_the_forward_entry(self):
        sh("ip", "link", "set", "xv0", "mtu", "9000")
        sh("ip", "link", "set", "xv1", "mtu", "9000", ns=PEER_NS)
        self.addCleanup(sh, "ip", "link", "set", "xv0", "mtu", "1500")
        self.addCleanup(sh, "ip", "netns", "exec", PEER_NS, "ip", "link", "set", "xv1", "mtu", "1500")
        service = Service()
        try:
            service.wait_started()
            self.assertTrue(udp_echo(size=1400), "a datagram that fits a request passes")
            # Without policy files the default entries forward; the over-long datagram and its
            # echo pass whole (with no forward entry they are dropped: the unit tests' table).
            self.assertTrue(udp_echo(size=3000), "an over-long one under a forward entry passes")
            self.assertTrue(udp_echo(size=1400), "capture goes on")
            self.assertEqual(service.stop(), 0)
        finally:
            if service.process.poll() is None:
                service.kill()

    def test_get_driver_type_answers_nfqueue(self):
        service = Service()
        try:
            service.wait_started()
            wait_for(lambda: driver_type()[0] == "OK", what="gRPC server")
            self.assertEqual(driver_type(), ("OK", 3))
            self.assertEqual(health("quilox.prax_c_messages.PraxC"), "SERVING")
            self.assertEqual(call_remove_all(), "OK")
            # The peer-name check admits only the tunnel link's own caller certificate.
            self.assertNotEqual(driver_type("client_send")[0], "OK")
            self.assertEqual(service.stop(), 0)
        finally:
            if service.process.poll() is None:
                service.kill()

    def test_a_burst_of_parallel_streams_keeps_capture_running(self):
        service = Service()
        try:
            service.wait_started()
            results = []
            def stream():
                try:
                    results.append(tcp_echo(size=1000000, timeout=30))
                except OSError:
                    results.append(False)
            streams = [threading.Thread(target=stream) for _ in range(48)]
            for thread in streams:
                thread.start()
            for thread in streams:
                thread.join()
            self.assertGreater(results.count(True), 0)
            self.assertTrue(ping(), "traffic still flows after the burst")
            self.assertTrue(tcp_echo(), "TCP still flows after the burst")
            wait_for(lambda: "KDrop:" in read_text(STATUS_LOG), timeout=25, what="a status line")
            self.assertRegex(read_text(STATUS_LOG), r"Status: 1\s+UserIP: .*KDrop: \d+")
            self.assertEqual(service.stop(), 0)
        finally:
            if service.process.poll() is None:
                service.kill()
        self.assertEqual(queue_rules(), [])


def channel(name="prax_send"):
    """A grpcio channel to the service over mutual TLS with one of the installed certificates."""
    import grpc

    def read(path):
        with open(path, "rb") as f:
            return f.read()
    credentials = grpc.ssl_channel_credentials(read("/etc/xant/ca.crt"), read("/etc/xant/%s.key" % name),
                                               read("/etc/xant/%s.crt" % name))
    return grpc.secure_channel("127.0.0.1:1999", credentials)


def driver_type(name="prax_send"):
    """getDriverType as the client calls it."""
    import grpc
    from google.protobuf import empty_pb2
    import prax_c_pb2_grpc
    with channel(name) as link:
        try:
            return "OK", prax_c_pb2_grpc.PraxCStub(link).getDriverType(empty_pb2.Empty(), timeout=5).type
        except grpc.RpcError as failure:
            return failure.code().name, None


def call_remove_all():
    import grpc
    from google.protobuf import empty_pb2
    import prax_c_pb2_grpc
    with channel() as link:
        try:
            prax_c_pb2_grpc.PraxCStub(link).removeAllPolicies(empty_pb2.Empty(), timeout=5)
            return "OK"
        except grpc.RpcError as failure:
            return failure.code().name


def health(service):
    import health_pb2
    import health_pb2_grpc
    with channel() as link:
        answer = health_pb2_grpc.HealthStub(link).Check(health_pb2.HealthCheckRequest(service=service), timeout=5)
        return health_pb2.HealthCheckResponse.ServingStatus.Name(answer.status)


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
