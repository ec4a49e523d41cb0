"""One login road of the suite, as a user runs it, shared by scripts/run.sh and the end-to-end
tests.

Runs as root inside private mount and network namespaces (tests/sandbox/sandbox): its own network
namespace is the workstation. The road adds a gateway namespace joined by a veth (192.0.2.1/24 on
the workstation, 192.0.2.2 the gateway's access address, 192.0.2.3 the management server) and a
protected namespace behind the gateway (198.51.100.0/24). The workstation runs XANT-C,
quilox-agent and quilox-client; the gateway namespace runs the Python test gateway and the road's
management server; the protected namespace runs a TCP echo server.
"""
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tunnel_gateway"))
import tcp_echo  # noqa: E402
from traffic_kinds import PAYLOADS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

GATEWAY_NS, PROTECTED_NS = "qxgw", "qxnet"
WORKSTATION_LINK, GATEWAY_LINK = "qxw0", "qxg0"
GATEWAY_INNER_LINK, PROTECTED_LINK = "qxg1", "qxn0"
WORKSTATION, GATEWAY, SERVER = "192.0.2.1", "192.0.2.2", "192.0.2.3"
PROTECTED, PROTECTED_MASK = "198.51.100.0", "255.255.255.0"
GATEWAY_INNER, PROTECTED_HOST = "198.51.100.1", "198.51.100.10"
TUNNEL_PORT, ECHO_PORT = 999, 5001
SPI = 0x2000
KEYS = {"in_hash": "5a" * 20, "in_cipher": "a5" * 16, "out_hash": "3c" * 20, "out_cipher": "c3" * 16}
HOSTS = [("intranet.road.example", PROTECTED_HOST), ("files.road.example", "198.51.100.11")]
ZONE_KEY = bytes(range(100, 132))
USER_ID = 4321
PIN = "2468"

TEMPLATE = "/etc/xant/netfilter.template"
TEMPLATE_TEXT = """# the workstation's link to the gateway goes to queue 0
iptables -A OUTPUT -o %s -j NFQUEUE --queue-num 0
iptables -I INPUT 1 -i %s -j NFQUEUE --queue-num 0
""" % (WORKSTATION_LINK, WORKSTATION_LINK)
OPTION_FILE = "/etc/xant/client.ini"
OPTIONS = """[XANT]
CPUCore = 2
TCPMSS = 1356
[Xant_Common_Log]
Level = info
FlushLevel = info
"""
XANT_LOG = "/var/log/xant/xant.log"
HOSTS_FILE = "/etc/hosts"
LOOPBACK_PORTS = {"XANT-C": 1999, "quilox-agent": 2010, "quilox-client": 2020}
# The programs are our own: the sanitizer runtime preloaded for Python must not reach them.
ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


class RoadError(Exception):
    pass


def sh(*argv, ns=None, check=True):
    if ns:
        argv = ("ip", "netns", "exec", ns) + argv
    run = subprocess.run(argv, capture_output=True, text=True, env=ENV)
    if check and run.returncode != 0:
        raise RoadError("%s: %s" % (" ".join(argv), (run.stderr or run.stdout).strip()))
    return run


def wait_for(predicate, timeout=20.0, what="condition", step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(step)
    raise RoadError("timed out after %.0f s waiting for %s" % (timeout, what))


def read_text(path):
    try:
        with open(path, errors="replace") as text:
            return text.read()
    except FileNotFoundError:
        return ""


def write_file(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, mode)


def port_open(port, address="127.0.0.1"):
    try:
        with socket.create_connection((address, port), timeout=0.5):
            return True
    except OSError:
        return False


def queue_rules():
    """The NFQUEUE rules of the filter table, as iptables lists them."""
    return [line for line in sh("iptables", "-S").stdout.splitlines() if "NFQUEUE" in line]


def hosts_lines(name):
    return [line for line in read_text(HOSTS_FILE).splitlines() if name in line.split()]


class Programs:
    """Paths of the built programs, test tools and peers the road runs."""

    ARGS = "XANT-C quilox-agent quilox-client credwright provision-token python-stubs"

    def __init__(self, xant, agent, client, credwright, provision, stubs):
        self.xant, self.agent, self.client = xant, agent, client
        self.credwright, self.provision, self.stubs = credwright, provision, stubs
        self.make_credentials = os.path.join(SOURCE, "scripts/make-credentials.sh")
        self.zelk = os.path.join(SOURCE, "tests/zelk/zelk_reference.py")
        self.server_dir = os.path.join(SOURCE, "tests/management_server")
        self.gateway = os.path.join(SOURCE, "tests/tunnel_gateway/tunnel_gateway.py")

    @classmethod
    def from_build(cls, build):
        """The programs where a build folder configured from this tree has them."""
        def at(path):
            return os.path.join(os.path.abspath(build), path)
        return cls(at("code/common/src/prax/service/XANT-C"), at("code/Main/ClientAgent/quilox-agent"),
                   at("code/Main/ClientC/app/quilox-client"), at("code/Main/credwright/credwright"),
                   at("code/Main/ClientC/tests/program/quilox_client_provision_token"),
                   at("code/common/src/Common/Schemas/python"))

    def missing(self):
        return [path for path in (self.xant, self.agent, self.client, self.credwright, self.provision, self.stubs)
                if not os.path.exists(path)]


class Program:
    """One program of the suite running on the workstation, its console in a file."""

    def __init__(self, name, argv, ready=None):
        self.name = name
        self.console_file = tempfile.NamedTemporaryFile("w+", prefix=name + "-", suffix=".txt", delete=False)
        self.process = subprocess.Popen(argv, stdout=self.console_file, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=ENV)
        if ready is not None:
            try:
                wait_for(lambda: self.process.poll() is not None or ready(self), what=name + " to start")
            except RoadError:
                self.kill()
                raise
            if self.process.poll() is not None:
                raise RoadError("%s ended with %d: %s" % (name, self.process.returncode, self.console()[-2000:]))

    @property
    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process.poll() is None

    def console(self):
        if not self.console_file.closed:
            self.console_file.flush()
        return read_text(self.console_file.name)

    def stop(self, sig=signal.SIGTERM, timeout=30):
        """Sends the signal and returns the exit status; a program that does not end is killed."""
        if self.alive():
            self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise RoadError("%s did not end within %d s of signal %d" % (self.name, timeout, sig))
        self.console_file.close()
        return status

    def kill(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        self.console_file.close()


class Peer:
    """A Python peer in another namespace that reports one line per event on standard output."""

    def __init__(self, name, ns, argv, ready):
        self.name = name
        self.events = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(["ip", "netns", "exec", ns, "/usr/bin/python3"] + argv,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, env=ENV)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            self.wait_for(ready, timeout=15)
        except RoadError:
            self.close()
            raise

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.events.append(line.rstrip("\n"))

    def seen(self, event):
        with self.lock:
            return any(line == event or line.startswith(event) for line in self.events)

    def count(self, event):
        with self.lock:
            return sum(1 for line in self.events if line == event or line.startswith(event))

    def wait_for(self, event, timeout=30):
        try:
            wait_for(lambda: self.seen(event) or self.process.poll() is not None, timeout, "%s: %s" % (self.name, event))
        except RoadError:
            raise RoadError("%s did not report %r; last events: %s" % (self.name, event, self.events[-8:]))
        if not self.seen(event):
            raise RoadError("%s ended: %s" % (self.name, self.process.stderr.read()[-2000:]))

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def close(self):
        self.process.kill()
        self.process.wait()
        self.reader.join(5)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass


class Capture:
    """Frames crossing the workstation's veth, seen from the workstation."""

    ETH_P_ALL = 0x0003

    def __init__(self, link=WORKSTATION_LINK):
        self.socket = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(self.ETH_P_ALL))
        self.socket.bind((link, 0))
        self.socket.settimeout(0.2)
        self.frames = []
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                self.frames.append(self.socket.recv(65536))
            except socket.timeout:
                continue

    def stop(self):
        self.running = False
        self.thread.join()
        self.socket.close()
        return self.frames


def ipv4_packets(frames):
    """(source, destination, protocol, source port, destination port, packet) of each IPv4 frame."""
    for frame in frames:
        if len(frame) < 34 or frame[12:14] != b"\x08\x00":
            continue
        packet = frame[14:]
        header = (packet[0] & 0x0F) * 4
        ports = struct.unpack("!HH", packet[header:header + 4]) if packet[9] in (6, 17) else (0, 0)
        yield (socket.inet_ntoa(packet[12:16]), socket.inet_ntoa(packet[16:20]), packet[9]) + ports + (packet,)


def in_protected(address):
    return address.startswith("198.51.100.")


ECHO_CODE = r"""
import socket, sys, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], int(sys.argv[2]))); s.listen(16)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    def serve(c=c):
        with c:
            while True:
                data = c.recv(65536)
                if not data:
                    break
                c.sendall(data)
    threading.Thread(target=serve, daemon=True).start()
"""


def tcp_transfer(payload, address=PROTECTED_HOST, port=ECHO_PORT, timeout=10):
    """Sends the payload to the protected echo server; True when all of it comes back."""
    return tcp_echo.echoed(payload, address, port, timeout)


def ping(address=PROTECTED_HOST, count=3):
    return sh("ping", "-c", str(count), "-i", "0.2", "-W", "2", address, check=False).returncode == 0


class Road:
    """The road's namespaces, peers and programs. Each method is one step; close() undoes
    whatever is still there. With compression the server's access policy, and the gateway's
    two associations, compress."""

    def __init__(self, programs, compression=False):
        self.p = programs
        self.compression = compression
        self.work = tempfile.mkdtemp(prefix="quilox-road-")
        self.token = os.path.join(self.work, "road.usf")
        self.gateway = self.server = self.echo = None
        self.xant = self.agent = self.client = None
        self.original_hosts = read_text(HOSTS_FILE)

    # --- the networks -------------------------------------------------------------------
    def build_networks(self):
        sh("ip", "link", "set", "lo", "up")
        for ns in (GATEWAY_NS, PROTECTED_NS):
            sh("ip", "netns", "add", ns)
            sh("ip", "link", "set", "lo", "up", ns=ns)
        sh("ip", "link", "add", WORKSTATION_LINK, "type", "veth", "peer", "name", GATEWAY_LINK, "netns", GATEWAY_NS)
        sh("ip", "addr", "add", WORKSTATION + "/24", "dev", WORKSTATION_LINK)
        sh("ip", "link", "set", WORKSTATION_LINK, "up")
        sh("ip", "route", "add", PROTECTED + "/24", "via", GATEWAY)
        for address in (GATEWAY, SERVER):
            sh("ip", "addr", "add", address + "/24", "dev", GATEWAY_LINK, ns=GATEWAY_NS)
        sh("ip", "link", "set", GATEWAY_LINK, "up", ns=GATEWAY_NS)
        sh("ip", "link", "add", GATEWAY_INNER_LINK, "netns", GATEWAY_NS, "type", "veth", "peer", "name",
           PROTECTED_LINK, "netns", PROTECTED_NS)
        sh("ip", "addr", "add", GATEWAY_INNER + "/24", "dev", GATEWAY_INNER_LINK, ns=GATEWAY_NS)
        sh("ip", "link", "set", GATEWAY_INNER_LINK, "up", ns=GATEWAY_NS)
        sh("ip", "addr", "add", PROTECTED_HOST + "/24", "dev", PROTECTED_LINK, ns=PROTECTED_NS)
        sh("ip", "link", "set", PROTECTED_LINK, "up", ns=PROTECTED_NS)
        sh("ip", "route", "add", "default", "via", GATEWAY_INNER, ns=PROTECTED_NS)
        sh("sysctl", "-qw", "net.ipv4.ip_forward=1", ns=GATEWAY_NS)
        return "workstation %s, gateway %s, server %s, protected %s/24" % (WORKSTATION, GATEWAY, SERVER, PROTECTED)

    def remove_networks(self):
        for ns in (GATEWAY_NS, PROTECTED_NS):
            sh("ip", "netns", "del", ns, check=False)
        sh("ip", "link", "del", WORKSTATION_LINK, check=False)

    def networks_gone(self):
        names = sh("ip", "netns", "list").stdout.split()
        links = sh("ip", "-o", "link").stdout
        return GATEWAY_NS not in names and PROTECTED_NS not in names and WORKSTATION_LINK not in links

    # --- files the programs read ----------------------------------------------------------
    def install_credentials(self):
        sh("bash", self.p.make_credentials, "--credwright", self.p.credwright, "--bits", "2048")
        needed = ["/etc/xant/" + n for n in ("ca.crt", "client_send.key", "client_receive.key", "prax_send.key")]
        needed += ["/etc/xant/cert/" + n for n in ("client_agent_receive.key", "prax_receive.key")]
        missing = [path for path in needed if not os.path.exists(path)]
        if missing:
            raise RoadError("not installed: " + ", ".join(missing))
        write_file(TEMPLATE, TEMPLATE_TEXT)
        write_file(OPTION_FILE, OPTIONS)
        return "ca, client_send, client_receive, prax_send, client_agent_receive, prax_receive"

    def make_token(self):
        sh(self.p.provision, self.token, PIN, "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID,
           "server-ips=" + SERVER, "prax-port=%d" % TUNNEL_PORT, "name=road token")
        registered = sh(self.p.client, "--nologo", "-r", self.token)
        listed = sh(self.p.client, "--nologo", "-l")
        if "zone 1" not in listed.stdout:
            raise RoadError("the token lists no zone: " + listed.stdout + registered.stdout)
        return "zone 1 with server %s, registered and listed by quilox-client" % SERVER

    # --- peers ----------------------------------------------------------------------------
    def start_gateway(self):
        config = dict(KEYS, client=WORKSTATION, gateway=GATEWAY, port=TUNNEL_PORT, spi=SPI,
                      protected=PROTECTED + "/24", tun="gtun", link=GATEWAY_LINK, echo=GATEWAY, echo_port=5003,
                      in_compression=self.compression, out_compression=self.compression)
        path = os.path.join(self.work, "gateway.json")
        write_file(path, json.dumps(config))
        self.gateway = Peer("test gateway", GATEWAY_NS, [self.p.gateway, path], '{"ready": true}')
        # What the protected network answers the workstation goes back into the tunnel.
        for setting in ("all", "default", "gtun", GATEWAY_INNER_LINK):
            sh("sysctl", "-qw", "net.ipv4.conf.%s.rp_filter=0" % setting, ns=GATEWAY_NS)
        sh("ip", "link", "set", "gtun", "up", ns=GATEWAY_NS)
        sh("ip", "rule", "add", "from", PROTECTED + "/24", "to", WORKSTATION, "lookup", "100", ns=GATEWAY_NS)
        sh("ip", "route", "add", "default", "dev", "gtun", "table", "100", ns=GATEWAY_NS)
        self.echo = Peer("protected echo", PROTECTED_NS, ["-c", ECHO_CODE, PROTECTED_HOST, str(ECHO_PORT)], "ready")
        return "gateway %s:%d, echo server %s:%d" % (GATEWAY, TUNNEL_PORT, PROTECTED_HOST, ECHO_PORT)

    def gateway_command(self, line):
        before = len(self.gateway.events)
        self.gateway.tell(line)
        wait_for(lambda: len(self.gateway.events) > before, 5, "the gateway's answer to " + line)
        return json.loads(self.gateway.events[before])

    def gateway_stats(self):
        return self.gateway_command("stats")

    def start_server(self, misbehave=(), health_rules=()):
        config = dict(stubs=self.p.stubs, zelk=self.p.zelk, server_dir=self.p.server_dir, listen=SERVER,
                      zone_key=ZONE_KEY.hex(), user_id=USER_ID, misbehave=list(misbehave), gateway=GATEWAY,
                      gateway_port=TUNNEL_PORT, protected=PROTECTED, mask=PROTECTED_MASK, spi=SPI, keys=KEYS,
                      hosts=HOSTS, health_rules=[list(rule) for rule in health_rules], compression=self.compression)
        path = os.path.join(self.work, "server.json")
        write_file(path, json.dumps(config))
        self.server = Peer("management server", GATEWAY_NS, [os.path.join(HERE, "road_server.py"), path], "ready")
        return "TCP 892, UDP 893 and 896 on %s" % SERVER

    def stop_server(self):
        if self.server is not None:
            self.server.close()
            self.server = None

    # --- the workstation's programs -----------------------------------------------------------
    def start_xant(self):
        self.xant = Program("XANT-C", [self.p.xant, "-r"],
                            ready=lambda p: "Press 'Ctrl + C'" in p.console() and port_open(1999))
        return "pid %d, %d queue rules" % (self.xant.pid, len(queue_rules()))

    def start_agent(self):
        self.agent = Program("quilox-agent", [self.p.agent], ready=lambda p: port_open(2010))
        return "pid %d" % self.agent.pid

    def start_client(self):
        self.client = Program("quilox-client", [self.p.client, "-t", self.token, "-z", "1", "-p", PIN],
                              ready=lambda p: port_open(2020))
        return "pid %d" % self.client.pid

    def logged_in(self, logins=1, timeout=40):
        """Waits for the server to have acknowledged the logins' final configuration message."""
        wait_for(lambda: self.server.count("ack 25") >= logins or not self.client.alive(), timeout,
                 "login %d" % logins)
        if not self.client.alive():
            raise RoadError("quilox-client ended: " + self.client.console()[-2000:])
        # A new login is a new security association: its sequence numbers start again.
        self.gateway_command("reset")
        return "user %d logged in to %s" % (USER_ID, SERVER)

    def client_log(self):
        return read_text("/var/log/xant/quilox-client.log")

    def xant_logs(self):
        folder = "/var/log/xant"
        return "".join(read_text(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                       if name.startswith("xant"))

    def policies_applied(self):
        """How many policy sets XANT-C has received over gRPC."""
        return read_text(XANT_LOG).count("Receive apply policies message.")

    def policies_removed(self):
        return read_text(XANT_LOG).count("Receive remove all policies message.")

    def wait_policies(self, count=1, timeout=10):
        wait_for(lambda: self.policies_applied() >= count, timeout, "policies in XANT-C")
        return "XANT-C received %d policy set(s)" % self.policies_applied()

    def wait_hosts(self, timeout=10):
        """Each host record once in /etc/hosts, with its address."""
        def written():
            return all(len(hosts_lines(name)) == 1 and hosts_lines(name)[0].split()[0] == address
                       for name, address in HOSTS)
        wait_for(written, timeout, "the host records in /etc/hosts")
        return ", ".join("%s %s" % (address, name) for name, address in HOSTS)

    def wait_hosts_gone(self, timeout=30):
        wait_for(lambda: not any(hosts_lines(name) for name, _ in HOSTS), timeout, "the host records removed")
        return "no host record left"

    def ping_through_tunnel(self):
        before = self.gateway_stats()["opened"]
        if not ping():
            raise RoadError("no answer from %s" % PROTECTED_HOST)
        opened = self.gateway_stats()["opened"] - before
        if opened < 3:
            raise RoadError("the gateway opened %d tunnel datagrams for 3 pings" % opened)
        return "3 echo replies from %s; the gateway opened %d datagrams" % (PROTECTED_HOST, opened)

    def tunnel_carries_ping(self):
        """True when a ping to the protected network enters the tunnel (policies in force)."""
        before = self.gateway_stats()["opened"]
        ping(count=1)
        return self.gateway_stats()["opened"] > before

    def tcp_through_tunnel(self, size=300000, kind="text"):
        """A TCP transfer carrying a marker to the protected echo server, the workstation's veth
        captured meanwhile: only tunnel datagrams to the gateway, no marker in any frame. The
        marker repeated is the text; "zeros" and "random" (traffic_kinds) follow one marker."""
        marker = b"QUILOX-ROAD-MARKER-" + os.urandom(8).hex().encode()
        if kind == "text":
            payload = (marker + b" ") * (size // (len(marker) + 1))
        else:
            payload = marker + PAYLOADS[kind](size - len(marker))
        before = self.gateway_stats()["opened"]
        capture = Capture()
        try:
            echoed = tcp_transfer(payload)
        finally:
            frames = capture.stop()
        opened = self.gateway_stats()["opened"] - before
        packets = list(ipv4_packets(frames))
        clear = [p for p in packets if in_protected(p[0]) or in_protected(p[1])]
        tunnel = [p for p in packets if p[2] == 17 and p[0] == WORKSTATION and p[1] == GATEWAY and p[4] == TUNNEL_PORT]
        marked = sum(1 for frame in frames if marker in frame)
        problems = []
        if not echoed:
            problems.append("the echo did not come back whole")
        if clear:
            problems.append("%d frames of the protected network in the clear" % len(clear))
        if marked:
            problems.append("the marker in %d frames" % marked)
        if not tunnel or opened <= 0:
            problems.append("%d tunnel datagrams to the gateway, %d opened" % (len(tunnel), opened))
        if problems:
            raise RoadError("; ".join(problems))
        return "%d bytes (%s) echoed; %d tunnel datagrams to the gateway, none in the clear, no marker" % (
            len(payload), kind, len(tunnel))

    # --- the end ----------------------------------------------------------------------------
    def logout(self):
        if self.client is None:
            return "no client running"
        status = self.client.stop()
        self.client = None
        if status != 0:
            raise RoadError("quilox-client ended with %d" % status)
        return "quilox-client ended with 0"

    def stop_services(self):
        results = []
        for attribute in ("agent", "xant"):
            program = getattr(self, attribute)
            if program is None:
                continue
            status = program.stop()
            setattr(self, attribute, None)
            results.append("%s %d" % (program.name, status))
            if status != 0:
                raise RoadError("%s ended with %d: %s" % (program.name, status, program.console()[-1000:]))
        return ", ".join(results)

    def leftovers(self):
        """What the programs left behind: queue rules and host records."""
        found = []
        if queue_rules():
            found.append("queue rules: %s" % queue_rules())
        for name, _ in HOSTS:
            if hosts_lines(name):
                found.append("host record %s" % name)
        return found

    def nothing_left(self):
        found = self.leftovers()
        if found:
            raise RoadError("left behind: " + "; ".join(found))
        return "no queue rule or host record"

    def networks_removed(self):
        if not self.networks_gone():
            raise RoadError("a road namespace or link is still there")
        return "gateway and protected namespaces and the veth gone"

    def close(self):
        """Ends whatever still runs and removes the networks (never raises)."""
        for attribute in ("client", "agent", "xant"):
            program = getattr(self, attribute)
            if program is not None:
                try:
                    program.stop(timeout=10)
                except RoadError:
                    pass
                setattr(self, attribute, None)
        for attribute in ("server", "gateway", "echo"):
            peer = getattr(self, attribute)
            if peer is not None:
                peer.close()
                setattr(self, attribute, None)
        self.remove_networks()
        if read_text(HOSTS_FILE) != self.original_hosts:
            write_file(HOSTS_FILE, self.original_hosts)
