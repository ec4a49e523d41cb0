#!/usr/bin/python3
"""The client program as a user runs it, in private mount and network namespaces: help,
version, a bad option, registering, listing and unregistering virtual token files (with the
"Token"/"Path" setting they leave in /etc/xant/client.ini), and logins on a provisioned virtual
token against the Python test management server on 127.0.0.1:892, ended by SIGTERM.

The logins run with grpcio stand-ins of the tunnel service and the agent: on a virtual token,
and with the certificate kinds (a PKCS#12 file, a folder of them, a certificate on a softhsm2
token) through the whole download.

    client_program_test.py CLIENT PROVISION STUB_DIR ZELK_REFERENCE MANAGEMENT_SERVER_DIR STANDINS_DIR
"""

import configparser
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLIENT, PROVISION, STUBS, ZELK_PATH, SERVER_DIR, STANDINS = sys.argv[1:7]
del sys.argv[1:7]
sys.path.insert(0, SERVER_DIR)
sys.path.insert(0, STANDINS)
sys.path.insert(0, STUBS)
import management_server as ms  # noqa: E402
import messages_pb2  # noqa: E402
import pki_material  # noqa: E402
import client_pb2  # noqa: E402
import client_pb2_grpc  # noqa: E402
import grpc  # noqa: E402
import standins  # noqa: E402

ZELK = ms.load_module("zelk_reference", ZELK_PATH)
ZONE_KEY = bytes(range(32))
USER_ID = 1234
PIN = "2468"
OPTIONS = "/etc/xant/client.ini"
LOG = "/var/log/xant/quilox-client.log"
# The programs are our own: the sanitizer runtime preloaded for Python must not reach them.
ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def client(*args, stdin=subprocess.DEVNULL, timeout=60):
    return subprocess.run([CLIENT] + list(args), capture_output=True, text=True, timeout=timeout, env=ENV,
                          stdin=stdin)


def provision(path, *args, pin=PIN):
    subprocess.run([PROVISION, path, pin, "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID] + list(args),
                   check=True, env=ENV)


def token_paths():
    parser = configparser.ConfigParser(interpolation=None, comment_prefixes=("#",), inline_comment_prefixes=None)
    parser.read(OPTIONS, encoding="utf-8-sig")
    return parser.get("Token", "Path", fallback=None)


def token_pieces():
    return [piece for piece in (token_paths() or "").split(";") if piece]


class Folder(unittest.TestCase):
    def setUp(self):
        for left in (OPTIONS, LOG):
            if os.path.exists(left):
                os.remove(left)
        self.dir = tempfile.mkdtemp(prefix="client-program-")

    def path(self, name):
        return os.path.join(self.dir, name)


class CommandLineTest(Folder):
    def test_help_names_every_option_with_its_text(self):
        run = client("--help")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Quilox Client 6.10.1.42544 Enterprise Edition", run.stdout)
        for option, text in [("--help", "show this help"),
                             ("--version", "show the application's version and branding info"),
                             ("--nologo", "do not display version and branding"),
                             ("--list-tokens", "list tokens that are attached to the system"),
                             ("--register-token=path", "register a virtual token file"),
                             ("--unregister-token=index", "unregister a virtual token"),
                             ("--token=index-or-path", "token index/path to use for connecting"),
                             ("--zone=zone", "zone number to use for connecting"),
                             ("--pin=pin", "the PIN of the selected token"),
                             ("--daemon", "the command ends once the start there is over")]:
            self.assertIn(option, run.stdout)
            self.assertIn(text, " ".join(run.stdout.split()))
        # Help and version write no log file.
        self.assertFalse(os.path.exists("/var/log/xant/quilox-client.log"))

    def test_version_and_bad_options(self):
        run = client("-v")
        self.assertEqual(0, run.returncode)
        self.assertEqual(["-" * 77, "Quilox Client 6.10.1.42544 Enterprise Edition"], run.stdout.splitlines()[:2])
        for bad in (["--bogus"], ["-t"], ["--zone"], ["-r"]):
            run = client(*bad)
            self.assertEqual(78, run.returncode, bad)
            self.assertTrue(run.stderr.strip(), bad)

    def test_register_list_unregister(self):
        a, b = self.path("a.usf"), self.path("b.usf")
        provision(a, "zones=2", "name=first")
        provision(b, "zones=0", "name=second")
        run = client("-r", a, "-l")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Token '%s' is registered." % a, run.stdout)
        self.assertEqual(1, run.stdout.count("Available tokens:"))  # -l after -r is not seen
        self.assertEqual(a, token_paths())
        run = client("--register-token", b)
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertEqual(a + ";" + b, token_paths())

        run = client("-r", a)
        self.assertNotEqual(0, run.returncode)
        self.assertIn("This virtual token is added before.", run.stderr)
        self.assertEqual([a, b], token_pieces())

        run = client("-l")
        self.assertEqual(0, run.returncode, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(["Available tokens:", "  1: first", "    Zones on the token:", "      1: zone 1",
                          "      2: zone 2", "  2: second"], lines)
        self.assertIn("    There are no zones on the token.", run.stderr)

        for bad in ("0", "x", "-3", "3"):
            run = client("-u", bad)
            self.assertNotEqual(0, run.returncode, bad)
            self.assertIn("no token number", run.stderr.lower(), bad)
            self.assertEqual([a, b], token_pieces())

        run = client("-u", "1")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("Token number 1 is unregistered.", run.stdout)
        self.assertIn("  1: second", run.stdout)
        self.assertEqual(b + ";", token_paths())

    def test_registering_a_file_that_cannot_be_read_says_why(self):
        os.mkdir(self.path("folder.usf"))
        with open(self.path("file"), "w") as f:
            f.write("not a folder")
        cases = [
            ("missing", self.path("missing.usf"), "No such file or directory"),
            ("a folder", self.path("folder.usf"), "Is a directory"),
            ("below a file", self.path("file") + "/t.usf", "Not a directory"),
        ]
        for name, path, reason in cases:
            with self.subTest(name):
                run = client("-r", path)
                self.assertNotEqual(0, run.returncode)
                self.assertIn("The token file %s cannot be read: %s." % (path, reason), run.stderr)
                self.assertIsNone(token_paths())

    def test_an_option_file_that_cannot_be_read_says_why(self):
        # No credentials either: the start ends, after the option file's lines.
        os.makedirs(OPTIONS)
        try:
            run = client("--nologo", "-t", "1", "-z", "1", "-p", PIN)
        finally:
            os.rmdir(OPTIONS)
        self.assertNotEqual(0, run.returncode)
        for text in ("Option file could not be found, so all configurations set up default.",
                     "The option file %s cannot be read: Is a directory." % OPTIONS):
            self.assertIn(text, run.stderr)
            self.assertIn(text, client_log())

    def test_path_setting_keeps_unreadable_files_and_drops_missing_ones(self):
        a, b = self.path("a.usf"), self.path("b.usf")
        provision(a)
        with open(b, "wb") as damaged:
            damaged.write(b"not a token")
        os.makedirs(os.path.dirname(OPTIONS), exist_ok=True)
        with open(OPTIONS, "w") as options:
            options.write("[Token]\nPath=%s;;%s;%s\n" % (a, self.path("missing.usf"), b))
        run = client("-l")
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("  1: test token", run.stdout)
        self.assertEqual(a + ";" + b + ";", token_paths())


class Server:
    def __init__(self, address="127.0.0.1", **options):
        self.events = []
        self.server = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, USER_ID, 7, "none", report=self.events.append,
                                          **options)
        self.listener = ms.listen(address, 892)
        self.thread = threading.Thread(target=ms.serve_connections, args=(self.listener, self.server, 4, 30.0),
                                       daemon=True)
        self.thread.start()

    def wait_for(self, event, seconds=40):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if event in self.events:
                return True
            time.sleep(0.05)
        return False

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        self.thread.join(10)


def make_pki(folder):
    """A CA, the pairs of the three loopback links and another caller, installed where the
    programs and the stand-ins read them."""
    leaf = os.path.join(folder, "leaf.cnf")
    with open(leaf, "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth,clientAuth\nsubjectAltName=IP:127.0.0.1\n")

    def openssl(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True)

    def p(name):
        return os.path.join(folder, name)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", p("ca.key"),
            "-out", p("ca.crt"), "-subj", "/CN=test ca", "-days", "2")
    for name in ("client_receive", "client_send", "intruder", "prax_send", "prax_receive", "client_agent_receive"):
        openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                p(name + ".key"), "-out", p(name + ".csr"), "-subj", "/CN=" + name)
        openssl("x509", "-req", "-in", p(name + ".csr"), "-CA", p("ca.crt"), "-CAkey", p("ca.key"), "-days", "2",
                "-extfile", leaf, "-out", p(name + ".crt"))
    os.makedirs("/etc/xant/cert", exist_ok=True)
    for name in ("ca.crt", "client_receive", "client_send", "prax_send", "cert/prax_receive",
                 "cert/client_agent_receive"):
        for suffix in ((".key", ".crt") if not name.endswith(".crt") else ("",)):
            with open(p(os.path.basename(name) + suffix), "rb") as src, \
                    open(os.path.join("/etc/xant", name + suffix), "wb") as dst:
                dst.write(src.read())


def disconnect_stub(folder, caller):
    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    credentials = grpc.ssl_channel_credentials(read("ca.crt"), read(caller + ".key"), read(caller + ".crt"))
    channel = grpc.secure_channel("127.0.0.1:2020", credentials)
    return channel, client_pb2_grpc.ClientStub(channel)


def client_log():
    if not os.path.exists(LOG):
        return ""
    with open(LOG, errors="replace") as log:
        return log.read()


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while not predicate() and time.monotonic() < deadline:
        time.sleep(0.05)
    return predicate()


def wait_for_log(text, seconds=10):
    deadline = time.monotonic() + seconds
    while text not in client_log() and time.monotonic() < deadline:
        time.sleep(0.05)
    return text in client_log()


def start_client(token):
    return subprocess.Popen([CLIENT, "-t", token, "-z", "1", "-p", PIN], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, env=ENV)


def stop_client(process):
    """SIGTERM, then the output; a client that does not end in 30 s is killed."""
    process.send_signal(signal.SIGTERM)
    try:
        return process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise


class LoginTest(Folder):
    def setUp(self):
        super().setUp()
        make_pki(self.dir)
        self.prax = standins.prax_c().start()
        self.agent = standins.client_agent().start()
        self.server = Server()

    def tearDown(self):
        self.server.close()
        self.prax.stop()
        self.agent.stop()

    def test_login_on_a_virtual_token_stays_connected_until_sigterm(self):
        token = self.path("t.usf")
        provision(token)
        process = start_client(token)
        try:
            self.assertTrue(self.server.wait_for("ack 25"), self.server.events)
            self.assertIn("client proof verified", self.server.events)
            # The login lives on after the server closes the download.
            time.sleep(1)
            self.assertIsNone(process.poll())
        finally:
            out, err = stop_client(process)
        self.assertEqual(0, process.returncode, err)
        self.assertIn("Press 'Ctrl + C' to terminate . . .", out)
        with open("/var/log/xant/quilox-client.log") as log:
            text = log.read()
        self.assertNotIn(PIN, text.replace("Quilox Client", ""))
        self.assertNotIn(PIN, out + err)

    def test_the_agent_disconnects_a_zone_through_the_client_service(self):
        token = self.path("t.usf")
        provision(token)
        process = start_client(token)
        try:
            self.assertTrue(self.server.wait_for("ack 25"), self.server.events)
            channel, agent = disconnect_stub(self.dir, "client_send")
            with channel:
                agent.disconnect(client_pb2.DisconnectRequest(zone_number=5, client_message="none here"),
                                 timeout=10)
                # The log file is written behind the answer.
                self.assertTrue(wait_for_log("is invalid ."), client_log())
                self.assertIn("Disconnect By Zone :", client_log())
                agent.disconnect(client_pb2.DisconnectRequest(zone_number=0, client_message="Asked by the agent",
                                                              server_message="bye"), timeout=10)
                self.assertTrue(wait_for_log("Asked by the agent"), client_log())
            channel, intruder = disconnect_stub(self.dir, "intruder")
            with channel:
                with self.assertRaises(grpc.RpcError):
                    intruder.disconnect(client_pb2.DisconnectRequest(zone_number=0), timeout=10)
        finally:
            out, err = stop_client(process)
        self.assertIn(process.returncode, (0, 1), err)

    def test_agent_problems_are_ignored_by_the_watchdog_option_only(self):
        token = self.path("t.usf")
        provision(token)
        # The agent cannot run the login's health check.
        self.agent.fail("ApplyCheckRules", grpc.StatusCode.UNAVAILABLE, "the agent is gone")
        ignored = "Error on apply health check command, And the close mechanism was ignored."
        refused = "Throw AgentNoResponseException because client agent does not response."
        cases = [
            ("no setting", "", refused),
            ("the setting in another section", "[App]\nIgnoreAgentProblems=true\n", refused),
            ("the setting", "[Watchdog_Option]\nIgnoreAgentProblems=true\n", ignored),
        ]
        for name, options, said in cases:
            with self.subTest(name):
                with open(OPTIONS, "w") as f:
                    f.write(options)
                if os.path.exists(LOG):
                    os.remove(LOG)
                first = len(self.server.events)
                process = start_client(token)
                try:
                    # The login's end: the download's last frame, or the refusal (an error,
                    # written at once).
                    if said == ignored:
                        self.assertTrue(self.server.wait_for("sent 26"), self.server.events)
                    else:
                        self.assertTrue(wait_until(lambda: refused in client_log(), 40), client_log())
                finally:
                    out, err = stop_client(process)
                events = self.server.events[first:]
                self.assertIn("health response 1", events)
                self.assertEqual(said == ignored, "ack 25" in events, events)
                # The console shows every line; the log file keeps the errors.
                shown = out + err + client_log()
                self.assertIn(said, shown)
                self.assertNotIn(ignored if said == refused else refused, shown)

    def test_logins_that_cannot_start_end_with_the_reason(self):
        good = self.path("good.usf")
        provision(good)
        empty = self.path("empty.usf")
        provision(empty, "zones=0")
        forced = self.path("forced.usf")
        provision(forced, "force-change-pin=1")
        cases = [
            ("wrong PIN", [good, "-z", "1", "-p", "1111"], "PIN"),
            ("no zones", [empty, "-z", "1", "-p", PIN], "no zone 1"),
            ("no zones, asked", [empty, "-p", PIN], "There are no zones on the token."),
            ("zone not on the token", [good, "-z", "3", "-p", PIN], "no zone 3"),
            ("zone 0", [good, "-z", "0", "-p", PIN], "no zone 0"),
            ("force change PIN", [forced, "-z", "1", "-p", PIN], "Manager has forced user to change pin."),
            ("token number 0", ["0", "-z", "1", "-p", PIN], "no token number"),
            ("token number 5", ["5", "-z", "1", "-p", PIN], "no token number"),
            ("token text :0", [":0", "-z", "1", "-p", PIN], "no token number"),
            ("token text :x", [":x", "-z", "1", "-p", PIN], "not a number"),
        ]
        for name, args, reason in cases:
            with self.subTest(name):
                run = client("--nologo", "-t", *args, timeout=60)
                self.assertNotEqual(0, run.returncode, run.stdout + run.stderr)
                self.assertIn(reason.lower(), run.stderr.lower())
                self.assertNotIn("1111", run.stdout + run.stderr)
                # No logo on the screen with --nologo; the banner still reaches the log file.
                self.assertNotIn("Quilox Client", run.stdout)
                self.assertIn("Quilox Client 6.10.1.42544 Enterprise Edition", client_log())
        self.assertNotIn("authenticated", self.server.events)


class DaemonTest(Folder):
    """The client started in the background: the command ends once the background start is over,
    with its outcome."""

    def daemon(self, *args):
        return client("--daemon", "--pidfile=/run/quilox-client.pid", *args, timeout=60)

    def test_a_start_that_cannot_go_on_ends_with_the_reason(self):
        token = self.path("t.usf")
        provision(token)
        login = ["-t", token, "-z", "1", "-p", PIN]

        def nothing():
            pass

        def unreadable_key():
            make_pki(self.dir)
            os.remove("/etc/xant/client_receive.key")
            os.mkdir("/etc/xant/client_receive.key")

        def port_in_use():
            make_pki(self.dir)
            self.taken = socket.socket()
            self.taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.taken.bind(("127.0.0.1", 2020))
            self.taken.listen(1)

        def ready():
            make_pki(self.dir)

        cases = [
            ("nothing set up", nothing, [], "The client's gRPC service cannot start"),
            ("a credential that cannot be read", unreadable_key, login, "The client's gRPC service cannot start"),
            ("the service's port in use", port_in_use, login, "The client's gRPC service cannot start"),
            ("no such zone", ready, ["-t", token, "-z", "3", "-p", PIN], "There is no zone 3 on the token."),
        ]
        for name, setup, args, reason in cases:
            with self.subTest(name):
                for left in (LOG, "/etc/xant/client_receive.key"):
                    if os.path.isdir(left):
                        os.rmdir(left)
                    elif os.path.exists(left):
                        os.remove(left)
                self.taken = None
                setup()
                try:
                    run = self.daemon(*args)
                finally:
                    if self.taken is not None:
                        self.taken.close()
                self.assertNotEqual(0, run.returncode, run.stderr)
                self.assertIn(reason, run.stderr)
                self.assertIn(reason, client_log())

    def test_a_start_that_goes_on_stays_in_the_background(self):
        make_pki(self.dir)
        prax = standins.prax_c().start()
        agent = standins.client_agent().start()
        server = Server()
        token = self.path("t.usf")
        provision(token)
        try:
            run = self.daemon("-t", token, "-z", "1", "-p", PIN)
            self.assertEqual(0, run.returncode, run.stderr)
            with open("/run/quilox-client.pid") as f:
                pid = int(f.read())
            # The background process logs in after the command ended.
            self.assertTrue(server.wait_for("ack 25"), server.events)
            self.assertTrue(os.path.exists("/proc/%d" % pid))
            os.kill(pid, signal.SIGTERM)
            self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % pid), 30))
        finally:
            server.close()
            prax.stop()
            agent.stop()


# A zones file takes no loopback address: the server has an address of its own on the
# sandbox's loopback interface.
SERVER_ADDRESS = "192.0.2.10"
ZONES_FILE = """[Zones]
Names=office
DefaultZone=0
DefaultPort=1999
[office]
SelectionMode=SEQ
Servers=main
[office.main]
ID=7
Name=main
Address=%s
Port=1999
Weight=100
Enabled=true
""" % SERVER_ADDRESS


class CertificateLoginTest(Folder):
    """Certificate logins of the program, each through the whole download: the server's client
    options (token lock, PIN policy), its neighbour list and selection mode, a frame type the
    client does not know, and every other frame, each answered; the token's zones file stays as
    it was."""

    @classmethod
    def setUpClass(cls):
        if os.environ.get("QUILOX_SANDBOX") != "1":
            raise unittest.SkipTest("needs the sandbox's network namespace")
        subprocess.run(["ip", "address", "replace", SERVER_ADDRESS + "/32", "dev", "lo"], check=True)

    def setUp(self):
        super().setUp()
        make_pki(self.dir)
        os.mkdir(self.path("pki"))
        self.material = pki_material.Material(self.path("pki"))
        with open(self.material.servers_ca, "rb") as src, open("/etc/xant/cert/management-servers-ca.pem", "wb") as dst:
            dst.write(src.read())
        self.prax = standins.prax_c().start()
        self.agent = standins.client_agent().start()

    def tearDown(self):
        self.prax.stop()
        self.agent.stop()

    def download(self, neighbors, selection_mode):
        def frames(m):
            options = m.ClientOptionsMessage(enable_keep_alive=True, lock_token=True, enable_notify_updates=True,
                                             pin_policy=m.PinPolicy(force_pin_complexity=True, min_pin_length=8))
            return ms.whole_download(m, options, neighbors(m), selection_mode, unknown_type=50)
        return frames

    def login(self, token, pin, zones_file, download, env=ENV):
        with open(zones_file, "w") as f:
            f.write(ZONES_FILE)
        m = self.material
        server = Server(SERVER_ADDRESS, pki=ms.Pki(m.signing_cert, m.signing_key, m.users_ca, workdir=m.folder),
                        configuration=download)
        process = subprocess.Popen([CLIENT, "-t", token, "-z", "1", "-p", pin], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, env=env)
        try:
            downloaded = server.wait_for("sent 26")
            # The login lives on after the download.
            time.sleep(1)
            running = process.poll() is None
        finally:
            out, err = stop_client(process)
            server.close()
        self.assertTrue(downloaded and running, (server.events, err, client_log()))
        self.assertEqual(0, process.returncode, err)
        self.assertEqual(server.server.download_types(), server.server.downloaded, server.events)
        self.assertIn("client signature verified", server.events)
        log = client_log()
        self.assertNotIn("Not implemented", log + err)
        # The token keeps no servers: nothing was written, nor said to be.
        self.assertNotIn("Updating servers list done.", log)
        with open(zones_file) as f:
            self.assertEqual(ZONES_FILE, f.read())

    def test_whole_download_with_the_certificate_kinds(self):
        m = self.material
        # The zones file's own server, as the neighbour list sends it.
        same = (lambda msg: [msg.ServerNeighbor(version=5, weight=100, id=7, name="main",
                                                address=msg.Address(type=0, address=bytes([192, 0, 2, 10])),
                                                prax_port=1999)], 1)
        other = (lambda msg: [msg.ServerNeighbor(id=8, name="backup", weight=10,
                                                 address=msg.Address(type=2, address=b"backup.example"))], 0)
        cases = [
            ("PKCS#12 file, the stored server list", m.p12, pki_material.P12_PASSWORD, m.p12 + ".ini", same, ENV),
            ("PKCS#12 file, another server list", m.p12, pki_material.P12_PASSWORD, m.p12 + ".ini", other, ENV),
            ("folder of PKCS#12 files", m.pfx_folder, pki_material.P12_PASSWORD, m.pfx_folder + ".ini", other,
             ENV),
        ]
        if pki_material.SOFTHSM_MODULE:
            env = pki_material.softhsm_token(m, ENV)
            with open(OPTIONS, "w") as options:
                options.write("[Token]\nPkcs11Dll=%s\n" % pki_material.SOFTHSM_MODULE)
            listing = subprocess.run([CLIENT, "-l"], capture_output=True, text=True, timeout=60, env=env)
            number = next(line.split(":")[0].strip() for line in listing.stdout.splitlines()
                          if line.strip().endswith(": " + pki_material.COMMON_NAME))
            zones = "/etc/xant/ZoneFile%s.ini" % pki_material.fingerprint(m.user_cert)
            cases.append(("certificate on a PKCS#11 token", number, pki_material.HSM_PIN, zones, other, env))
        else:
            print("softhsm2 missing: the PKCS#11 case is not run")
        for name, token, pin, zones_file, (neighbors, mode), env in cases:
            with self.subTest(name):
                self.login(token, pin, zones_file, self.download(neighbors, mode), env)


if __name__ == "__main__":
    unittest.main(verbosity=2)
