"""quilox-agent as a user runs it, called by an independent grpcio client with the
installed test credentials, in the sandbox's private /etc, /tmp and network:
  - host records written into the marked block of /etc/hosts, read back with getent,
    removed again, the machine's own lines byte for byte unchanged;
  - hostile records, oversized or unreadable hosts files and kills during the rewrite;
  - process and service rules (a fake systemctl stands in for the real one), program
    starts as the registered client's user;
  - the continuous checker calling a grpcio Client stand-in, the client watcher;
  - a single instance, a clean stop on SIGTERM, start failures with a non-zero status,
    callers with another certificate name refused on every method.

Writes /etc and mounts over /usr: runs only inside the sandbox (QUILOX_SANDBOX=1).

Usage: agent_check.py MAKE_CREDENTIALS CREDWRIGHT AGENT STUB_DIR
"""
import os
import queue
import random
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest
from concurrent import futures

MAKE, CREDWRIGHT, AGENT, STUBS = sys.argv[1:5]
del sys.argv[1:5]
sys.path.insert(0, STUBS)
# The agent carries its own sanitizer runtime: do not hand it this one.
os.environ.pop("LD_PRELOAD", None)

import grpc  # noqa: E402
import client_agent_pb2 as pb  # noqa: E402
import client_agent_pb2_grpc as pb_grpc  # noqa: E402
import client_pb2  # noqa: E402
import client_pb2_grpc  # noqa: E402
import health_pb2  # noqa: E402
import health_pb2_grpc  # noqa: E402
from google.protobuf import empty_pb2  # noqa: E402

HOSTS = "/etc/hosts"
BACKUP = "/etc/hostsBackup"
PID_FILE = "/tmp/client_agent.pid"
LOG = "/var/log/xant/quilox-agent.log"
ADDRESS = "127.0.0.1:2010"
SERVICE = "quilox.client_agent_messages.ClientAgent"
BEGIN = "# Begin of VPN Service List \n"
END = "# End of VPN Service List \n"
NOBODY = 65534

# The machine's own file: comments, aliases, blank lines, tabs and a line without a
# final line feed's neighbour all must survive.
ORIGINAL = (
    "127.0.0.1\tlocalhost\n"
    "127.0.1.1\tworkstation.corp.example\tworkstation   # the machine itself\n"
    "\n"
    "# The following lines are desirable for IPv6 capable hosts\n"
    "::1     localhost ip6-localhost ip6-loopback\n"
    "ff02::1 ip6-allnodes\n"
    "   192.0.2.10  printer.corp.example printer\n"
    "\n"
)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def block(*records):
    return "\n" + BEGIN + "".join("\t%s\t\t%s\n" % (ip, name) for name, ip in records) + END


def credentials(name):
    folder = "/etc/xant/cert" if name.endswith("_receive") and name != "client_receive" else "/etc/xant"
    return (read(os.path.join(folder, name + ".key"), "rb"), read(os.path.join(folder, name + ".crt"), "rb"))


def channel(caller="client_send"):
    key, crt = credentials(caller)
    creds = grpc.ssl_channel_credentials(root_certificates=read("/etc/xant/ca.crt", "rb"), private_key=key,
                                         certificate_chain=crt)
    return grpc.secure_channel(ADDRESS, creds)


def records_request(zone, records):
    return pb.setDnsRequest(zone_number=zone, dns_records=[pb.DNS(name=n, ip=i) for n, i in records])


def rule(rule_id, category, action, parameters):
    return pb.HealthCheckRule(id=rule_id, category=category, action=action, parameters=parameters)


def wait_for(condition, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def serving():
    try:
        with channel() as ch:
            reply = health_pb2_grpc.HealthStub(ch).Check(health_pb2.HealthCheckRequest(service=SERVICE), timeout=2)
            return reply.status == health_pb2.HealthCheckResponse.SERVING
    except grpc.RpcError:
        return False


class Agent:
    """One running quilox-agent."""

    def __init__(self):
        self.proc = subprocess.Popen([AGENT], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if not wait_for(lambda: self.proc.poll() is not None or serving(), 20):
            self.kill()
            raise RuntimeError("the agent did not start serving")
        if self.proc.poll() is not None:
            raise RuntimeError("the agent ended: " + self.proc.stderr.read())
        self.channel = channel()
        self.stub = pb_grpc.ClientAgentStub(self.channel)

    def stop(self):
        self.channel.close()
        self.proc.send_signal(signal.SIGTERM)
        out, err = self.proc.communicate(timeout=20)
        return self.proc.returncode, out, err

    def kill(self):
        self.proc.kill()
        self.proc.communicate(timeout=20)


def sleeper(name, uid=None):
    """A long-running process whose program file and kernel name are name."""
    path = os.path.join("/tmp/agent-programs", name)
    if not os.path.exists(path):
        shutil.copy("/bin/sleep", path)
        os.chmod(path, 0o755)
    command = [path, "600"]
    if uid is not None:
        command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] + command
    proc = subprocess.Popen(command)
    # setpriv execs the program: wait until the process is the sleeper itself.
    wait_for(lambda: read("/proc/%d/comm" % proc.pid).strip() == name[:15], 5)
    return proc


def end(proc):
    proc.kill()
    proc.wait()


class HostRecords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        write(HOSTS, ORIGINAL)
        for path in (BACKUP,):
            if os.path.exists(path):
                os.unlink(path)
        cls.agent = Agent()
        cls.stub = cls.agent.stub

    @classmethod
    def tearDownClass(cls):
        rc, _, err = cls.agent.stop()
        assert rc == 0, err

    def tearDown(self):
        for zone in range(0, 8):
            try:
                self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=zone), timeout=15)
            except grpc.RpcError:
                pass
        write(HOSTS, ORIGINAL)

    def getent(self, name):
        run = subprocess.run(["getent", "-s", "files", "hosts", name], capture_output=True, text=True)
        return run.stdout.split()[0] if run.returncode == 0 else None

    def test_records_are_set_read_back_and_removed_leaving_the_machines_lines_as_they_were(self):
        zone0 = [("vpn-a.corp.example", "10.1.2.3"), ("vpn_b", "10.1.2.4")]
        zone3 = [("intranet.example", "172.16.0.9")]
        self.stub.setHostDNS(records_request(0, zone0), timeout=15)
        self.assertEqual(ORIGINAL, read(BACKUP))
        self.stub.setHostDNS(records_request(3, zone3), timeout=15)
        self.assertEqual(ORIGINAL + block(*(zone0 + zone3)), read(HOSTS))
        self.assertEqual("10.1.2.3", self.getent("vpn-a.corp.example"))
        self.assertEqual("10.1.2.4", self.getent("vpn_b"))
        self.assertEqual("172.16.0.9", self.getent("intranet.example"))
        self.assertEqual("192.0.2.10", self.getent("printer"))
        # Each apply backs up the file as it stood before it.
        self.assertEqual(ORIGINAL + block(*zone0), read(BACKUP))
        self.assertEqual(0o644, stat.S_IMODE(os.stat(HOSTS).st_mode))

        # A second apply replaces the zone.
        self.stub.setHostDNS(records_request(0, [("vpn-c.corp.example", "10.9.9.9")]), timeout=15)
        self.assertEqual(ORIGINAL + block(("vpn-c.corp.example", "10.9.9.9"), *zone3), read(HOSTS))
        self.assertIsNone(self.getent("vpn-a.corp.example"))
        self.assertEqual(ORIGINAL + block(*(zone0 + zone3)), read(BACKUP))

        self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=0), timeout=15)
        self.assertEqual(ORIGINAL + block(*zone3), read(HOSTS))
        self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=3), timeout=15)
        self.assertEqual(ORIGINAL, read(HOSTS))
        self.assertIsNone(self.getent("intranet.example"))

    def test_a_block_left_by_an_earlier_run_is_replaced_and_the_machines_lines_kept(self):
        write(HOSTS, ORIGINAL + block(("stale.example", "10.0.0.66")))
        self.stub.setHostDNS(records_request(1, [("fresh.example", "10.0.0.77")]), timeout=15)
        self.assertEqual(ORIGINAL + block(("fresh.example", "10.0.0.77")), read(HOSTS))
        self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=1), timeout=15)
        self.assertEqual(ORIGINAL, read(HOSTS))

    def test_zone_errors(self):
        cases = [
            ("set zone 300", lambda: self.stub.setHostDNS(records_request(300, [("a", "10.0.0.1")]), timeout=15),
             "Invalid zone number 301"),
            ("remove a zone without records",
             lambda: self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=5), timeout=15),
             "Zone number 6 not found"),
        ]
        for label, call, message in cases:
            with self.subTest(label):
                with self.assertRaises(grpc.RpcError) as caught:
                    call()
                self.assertEqual(grpc.StatusCode.INVALID_ARGUMENT, caught.exception.code())
                self.assertEqual(message, caught.exception.details())

    def test_hostile_records_are_refused_and_change_nothing(self):
        self.stub.setHostDNS(records_request(2, [("kept.example", "10.2.2.2")]), timeout=15)
        before = read(HOSTS, "rb")
        good = ("ok.example", "10.3.3.3")
        cases = {
            "newline in the name": [("evil\n10.6.6.6 bank.example", "10.0.0.1")],
            "newline in the address": [("evil", "10.0.0.1\n10.6.6.6 bank.example")],
            "carriage return": [("evil\rx", "10.0.0.1")],
            "comment sign": [("a#b", "10.0.0.1")],
            "end marker as name": [("# End of VPN Service List", "10.0.0.1")],
            "begin marker as name": [("# Begin of VPN Service List", "10.0.0.1")],
            "blank in the name": [("a b", "10.0.0.1")],
            "tab in the name": [("a\tb", "10.0.0.1")],
            "leading dash": [("-rf", "10.0.0.1")],
            "control character": [("a\x01b", "10.0.0.1")],
            "delete character": [("a\x7fb", "10.0.0.1")],
            "octet above 255": [("a", "10.0.0.256")],
            "three octets": [("a", "10.0.1")],
            "IPv6 address": [("a", "::1")],
            "address with a second word": [("a", "10.0.0.1 b")],
            "empty address": [("a", "")],
            "bad record after a good one": [good, ("a", "999.1.1.1")],
            "10,000 records": [("host%05d.example" % i, "10.%d.%d.1" % (i // 256 % 256, i % 256))
                               for i in range(10000)],
        }
        for label, records in cases.items():
            with self.subTest(label):
                with self.assertRaises(grpc.RpcError) as caught:
                    self.stub.setHostDNS(records_request(4, records), timeout=15)
                self.assertEqual(grpc.StatusCode.INVALID_ARGUMENT, caught.exception.code())
                self.assertEqual(before, read(HOSTS, "rb"))
        for label, call in {
            "set zone 255": lambda: self.stub.setHostDNS(records_request(255, [good]), timeout=15),
            "set zone 2^32-1": lambda: self.stub.setHostDNS(records_request(2**32 - 1, [good]), timeout=15),
            "remove zone 255": lambda: self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=255), timeout=15),
        }.items():
            with self.subTest(label):
                with self.assertRaises(grpc.RpcError) as caught:
                    call()
                self.assertEqual(grpc.StatusCode.INVALID_ARGUMENT, caught.exception.code())
                self.assertEqual(before, read(HOSTS, "rb"))
        # The refused requests left the store as it was: zone 4 never came in.
        with self.assertRaises(grpc.RpcError) as caught:
            self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=4), timeout=15)
        self.assertEqual("Zone number 5 not found", caught.exception.details())

    def test_an_oversized_or_unreadable_hosts_file_is_left_as_it_was(self):
        self.stub.setHostDNS(records_request(6, [("six.example", "10.6.0.1")]), timeout=15)
        big = ORIGINAL + "".join("10.99.%d.%d\tfiller%05d.example\n" % (i // 250, i % 250, i) for i in range(900))
        self.assertGreater(len(big), 20000)
        write(HOSTS, big)
        for label, call, message in [
            ("set", lambda: self.stub.setHostDNS(records_request(1, [("one.example", "10.1.0.1")]), timeout=15),
             "Failed to apply Host DNS for zone 1: "),
            ("remove", lambda: self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=6), timeout=15),
             "Failed to remove Host DNS for zone 7: "),
        ]:
            with self.subTest("oversized file, " + label):
                with self.assertRaises(grpc.RpcError) as caught:
                    call()
                self.assertEqual(grpc.StatusCode.CANCELLED, caught.exception.code())
                self.assertEqual(message, caught.exception.details())
                self.assertEqual(big, read(HOSTS))
        os.unlink(HOSTS)
        for label, make in {"a folder": lambda: os.mkdir(HOSTS), "a FIFO": lambda: os.mkfifo(HOSTS)}.items():
            with self.subTest("hosts file is " + label):
                make()
                try:
                    with self.assertRaises(grpc.RpcError) as caught:
                        self.stub.setHostDNS(records_request(1, [("one.example", "10.1.0.1")]), timeout=15)
                    self.assertEqual(grpc.StatusCode.CANCELLED, caught.exception.code())
                    self.assertEqual(label == "a folder", os.path.isdir(HOSTS))
                finally:
                    (os.rmdir if os.path.isdir(HOSTS) else os.unlink)(HOSTS)
        write(HOSTS, ORIGINAL)

    def test_a_bind_mounted_hosts_file_is_written_in_place(self):
        write("/tmp/hosts-mounted", ORIGINAL)
        subprocess.run(["mount", "--bind", "/tmp/hosts-mounted", HOSTS], check=True)
        try:
            self.stub.setHostDNS(records_request(7, [("mounted.example", "10.7.0.1")]), timeout=15)
            self.assertEqual(ORIGINAL + block(("mounted.example", "10.7.0.1")), read("/tmp/hosts-mounted"))
            self.stub.removeHostDNS(pb.removeDnsRequest(zone_number=7), timeout=15)
            self.assertEqual(ORIGINAL, read("/tmp/hosts-mounted"))
        finally:
            subprocess.run(["umount", HOSTS], check=True)


class KilledDuringRewrite(unittest.TestCase):
    def test_a_kill_leaves_the_old_or_the_new_file(self):
        write(HOSTS, ORIGINAL)
        sets = [[("zone-a-%d.example" % i, "10.10.%d.1" % i) for i in range(40)],
                [("zone-b-%d.example" % i, "10.20.%d.1" % i) for i in range(60)]]
        allowed = {ORIGINAL, ORIGINAL + block(*sets[0]), ORIGINAL + block(*sets[1])}
        rng = random.Random(24)
        for attempt in range(12):
            agent = Agent()
            stop = threading.Event()

            def hammer():
                turn = 0
                while not stop.is_set():
                    try:
                        agent.stub.setHostDNS(records_request(0, sets[turn % 2]), timeout=5)
                    except grpc.RpcError:
                        return
                    turn += 1

            worker = threading.Thread(target=hammer)
            worker.start()
            time.sleep(rng.uniform(0.02, 0.3))
            agent.proc.send_signal(signal.SIGKILL)
            agent.proc.communicate(timeout=20)
            stop.set()
            worker.join()
            agent.channel.close()
            with self.subTest(attempt=attempt):
                self.assertIn(read(HOSTS), allowed)
        write(HOSTS, ORIGINAL)


class Rules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs("/tmp/agent-programs", exist_ok=True)
        os.chmod("/tmp/agent-programs", 0o755)
        # A stand-in for systemctl: logs its arguments, "active" for good.service only.
        write("/tmp/agent-programs/systemctl",
              "#!/bin/sh\n"
              "printf '%s|' \"$@\" >> /tmp/agent-programs/systemctl.log\n"
              "echo >> /tmp/agent-programs/systemctl.log\n"
              "echo 'not for stdout' >&2\n"
              "if [ \"$3\" = slow.service ]; then sleep 0.3; fi\n"
              "if [ \"$3\" = good.service ]; then echo active; else echo inactive; fi\n")
        os.chmod("/tmp/agent-programs/systemctl", 0o755)
        subprocess.run(["mount", "--bind", "/tmp/agent-programs/systemctl", "/usr/bin/systemctl"], check=True)
        cls.agent = Agent()
        cls.stub = cls.agent.stub

    @classmethod
    def tearDownClass(cls):
        rc, _, err = cls.agent.stop()
        subprocess.run(["umount", "/usr/bin/systemctl"], check=True)
        assert rc == 0, err

    def check(self, zone, rules):
        return list(self.stub.ApplyCheckRules(pb.HealthCheckRulesRequest(zone_number=zone,
                                                                          health_check_rules=rules),
                                              timeout=30).results)

    def test_process_and_service_rules(self):
        running = sleeper("qx-proc-running-long-name")
        try:
            if os.path.exists("/tmp/agent-programs/systemctl.log"):
                os.unlink("/tmp/agent-programs/systemctl.log")
            name = "qx-proc-running-long-name"
            absent = "qx-proc-absent"
            results = self.check(2, [
                rule(1, 5, 2, "type=0;name=%s;" % name),
                rule(2, 5, 2, "type=0;name=%s;" % absent),
                rule(3, 5, 4, "type=0;name=%s;" % name),
                rule(4, 5, 4, "type=0;name=%s;" % absent),
                rule(5, 5, 1, "type=0;name=%s;" % absent),
                rule(6, 5, 3, "type=1;name=good.service;"),
                rule(7, 5, 3, "type=1;name=bad.service;"),
                rule(8, 5, 5, "type=1;name=good.service;"),
                rule(9, 5, 2, "type=1;name=-H;"),
                rule(10, 5, 2, "type=1;name=a;b;"),
                rule(11, 5, 2, "type=1;name=$(x);"),
                rule(12, 5, 2, "type=1;name=a b;"),
                rule(13, 7, 1, ""),
                rule(14, 3, 1, ""),
                rule(15, 5, 2, "type=0;name;"),
            ])
            got = [(r.id, r.is_executed_successfully, r.is_matched, r.is_supported, r.server_message, r.category,
                    r.client_message, r.client_detail_message) for r in results]
            detail = "Running process is not compatible with organizational criteria."
            run_text = 'Application "%s" is running. ' % name
            absent_text = 'Application "%s" is not running. ' % absent
            failed = ("Failed to check process.", "Process")
            self.assertEqual([
                (1, True, True, True, run_text, "", "", ""),
                (2, True, False, True, absent_text + "It must be run.", "Process",
                 absent_text + "You must run that first.", detail),
                (3, True, False, True, run_text + "It must be closed.", "Process",
                 run_text + "You must close that first.", detail),
                (4, True, True, True, absent_text, "", "", ""),
                (5, True, True, True, absent_text, "", "", ""),
                (6, True, True, True, 'Service "good.service" is running.', "", "", ""),
                (7, True, False, True, 'Service "bad.service" is not running.It must be run.', "Process",
                 'Service "bad.service" is not running.You must run that first.', detail),
                (8, True, False, True, 'Service "good.service" is running.It must be closed.', "Process",
                 'Service "good.service" is running.You must close that first.', detail),
                (9, False, False, True) + failed + ('Failed to check process "-H". You must run that first.',
                                                    "Failed to check process."),
                (10, False, False, True) + failed + ('Failed to check process "". You must run that first.',
                                                     "Failed to check process."),
                (11, False, False, True) + failed + ('Failed to check process "$(x)". You must run that first.',
                                                     "Failed to check process."),
                (12, False, False, True) + failed + ('Failed to check process "a b". You must run that first.',
                                                     "Failed to check process."),
                (13, False, False, False, "File System rule is not supported on this machine", "File System",
                 "File System rule is not supported on this machine", ""),
                (14, False, False, True, "An unknown task was received: [14, 3].", "", "", ""),
                (15, False, False, True) + failed + ('Failed to check process "". You must run that first.',
                                                     "Failed to check process."),
            ], got)
            # Only the valid names reached systemctl, each as one argument after "--".
            self.assertEqual(["is-active|--|good.service|", "is-active|--|bad.service|",
                              "is-active|--|good.service|"],
                             read("/tmp/agent-programs/systemctl.log").split())
        finally:
            end(running)

    def test_a_zombie_does_not_count_as_running(self):
        # A child that has ended and is never reaped by its parent.
        parent = subprocess.Popen(["/usr/bin/python3", "-c",
                                   "import os,time,shutil\n"
                                   "shutil.copy('/bin/true','/tmp/agent-programs/qx-zombie')\n"
                                   "os.chmod('/tmp/agent-programs/qx-zombie',0o755)\n"
                                   "pid=os.fork()\n"
                                   "if pid==0: os.execv('/tmp/agent-programs/qx-zombie',['qx-zombie'])\n"
                                   "print(pid,flush=True); time.sleep(600)\n"], stdout=subprocess.PIPE, text=True)
        try:
            child = int(parent.stdout.readline())
            wait_for(lambda: read("/proc/%d/stat" % child).rsplit(")", 1)[1].split()[0] == "Z", 5)
            result = self.check(1, [rule(1, 5, 2, "type=0;name=qx-zombie;")])[0]
            self.assertFalse(result.is_matched)
        finally:
            end(parent)
            parent.stdout.close()

    def test_a_caller_that_gave_up_ends_the_run(self):
        slow = [rule(i, 5, 2, "type=1;name=slow.service;") for i in range(40)]
        with self.assertRaises(grpc.RpcError) as caught:
            self.stub.ApplyCheckRules(pb.HealthCheckRulesRequest(zone_number=0, health_check_rules=slow), timeout=1)
        self.assertEqual(grpc.StatusCode.DEADLINE_EXCEEDED, caught.exception.code())
        self.assertTrue(wait_for(lambda: "Failed to apply check rules: Client cancelled or deadline exceeded"
                                 in read(LOG), 5))
        # It stopped at the next rule, long before the 40 rules' 12 s.
        asked = read("/tmp/agent-programs/systemctl.log").count("slow.service")
        time.sleep(1)
        self.assertEqual(asked, read("/tmp/agent-programs/systemctl.log").count("slow.service"))
        self.assertLess(asked, 10)

    def test_empty_rule_list_answers_with_no_results(self):
        self.assertEqual([], self.check(0, []))

    def test_unimplemented_methods(self):
        calls = {
            "update": lambda: list(self.stub.update(pb.UpdateRequest(url="x"), timeout=5)),
            "setInterfaceDNS": lambda: self.stub.setInterfaceDNS(pb.setDnsRequest(), timeout=5),
            "removeInterfaceDNS": lambda: self.stub.removeInterfaceDNS(pb.removeDnsRequest(), timeout=5),
            "checkLastStatusOfApplyDNS": lambda: self.stub.checkLastStatusOfApplyDNS(empty_pb2.Empty(), timeout=5),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaises(grpc.RpcError) as caught:
                    call()
                self.assertEqual(grpc.StatusCode.UNIMPLEMENTED, caught.exception.code())


PROBE = """#!/usr/bin/python3
import json, os, sys
fds = []
for fd in range(3, 256):
    try:
        os.fstat(fd)
        fds.append(fd)
    except OSError:
        pass
std = [os.readlink("/proc/self/fd/%d" % fd) for fd in range(3)]
# The environment as exec gave it (Python adds its own locale setting to os.environ).
with open("/proc/self/environ", "rb") as f:
    env = dict(item.decode().split("=", 1) for item in f.read().split(b"\\0") if item)
report = {"uid": os.getuid(), "euid": os.geteuid(), "gid": os.getgid(), "groups": sorted(os.getgroups()),
          "env": env, "cwd": os.getcwd(), "fds": fds, "std": std, "argv": sys.argv}
tmp = "/tmp/agent-reports/%d.tmp" % os.getpid()
with open(tmp, "w") as f:
    json.dump(report, f)
os.rename(tmp, "/tmp/agent-reports/" + os.path.basename(sys.argv[0]) + ".json")
"""


class Launch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs("/tmp/agent-programs", exist_ok=True)
        os.makedirs("/tmp/agent-reports", exist_ok=True)
        os.chmod("/tmp/agent-reports", 0o777)
        write("/tmp/agent-programs/qx-probe", PROBE)
        os.chmod("/tmp/agent-programs/qx-probe", 0o755)
        # A program found through the fixed search path.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "agent-bin", "/usr/local/bin"], check=True)
        shutil.copy("/tmp/agent-programs/qx-probe", "/usr/local/bin/qx-path-probe")
        os.chmod("/usr/local/bin/qx-path-probe", 0o755)
        cls.agent = Agent()
        cls.stub = cls.agent.stub

    @classmethod
    def tearDownClass(cls):
        rc, _, err = cls.agent.stop()
        subprocess.run(["umount", "/usr/local/bin"], check=True)
        assert rc == 0, err

    def launch(self, name):
        self.stub.ApplyCommandRules(pb.HealthCheckRulesRequest(zone_number=0, health_check_rules=[
            rule(1, 5, 6, "type=0;name=%s;" % name)]), timeout=10)

    def report(self, name, timeout=10):
        import json
        path = "/tmp/agent-reports/%s.json" % os.path.basename(name)
        if not wait_for(lambda: os.path.exists(path), timeout):
            return None
        with open(path) as f:
            report = json.load(f)
        os.unlink(path)
        return report

    def test_a_program_starts_as_the_registered_clients_user_with_nothing_of_the_agents(self):
        client = sleeper("qx-client-as-nobody", uid=NOBODY)
        try:
            self.stub.setPID(pb.PidRequest(pid=client.pid), timeout=5)
            for name in ("/tmp/agent-programs/qx-probe", "qx-path-probe"):
                with self.subTest(name):
                    self.launch(name)
                    report = self.report(name)
                    self.assertIsNotNone(report, "the program did not run")
                    self.assertEqual((NOBODY, NOBODY, NOBODY), (report["uid"], report["euid"], report["gid"]))
                    self.assertEqual([NOBODY], report["groups"])
                    self.assertEqual("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                     report["env"].get("PATH"))
                    self.assertEqual(set(), set(report["env"]) - {"PATH", "HOME", "USER", "LOGNAME"})
                    self.assertEqual("/", report["cwd"])
                    self.assertEqual([], report["fds"])
                    self.assertEqual(["/dev/null"] * 3, report["std"])
                    # A script sees the path the name was found under.
                    self.assertEqual([name if "/" in name else "/usr/local/bin/" + name], report["argv"])
        finally:
            end(client)

    def test_a_program_starts_as_root_for_a_client_running_as_root(self):
        client = sleeper("qx-client-as-root")
        try:
            self.stub.setPID(pb.PidRequest(pid=client.pid), timeout=5)
            self.launch("/tmp/agent-programs/qx-probe")
            report = self.report("qx-probe")
            self.assertIsNotNone(report)
            self.assertEqual((0, 0), (report["uid"], report["gid"]))
        finally:
            end(client)

    def test_nothing_starts_without_a_live_registered_client(self):
        gone = subprocess.Popen(["true"])
        gone.wait()
        for pid in (0, 1, 2**31, 2**32 - 1, gone.pid):
            with self.subTest(pid=pid):
                self.stub.setPID(pb.PidRequest(pid=pid), timeout=5)
                self.launch("/tmp/agent-programs/qx-probe")
                self.assertIsNone(self.report("qx-probe", timeout=1))


class ClientStandIn:
    """The client's Client service on 127.0.0.1:2020, from the installed client_receive pair."""

    def __init__(self):
        self.requests = queue.Queue()
        outer = self

        class Servicer(client_pb2_grpc.ClientServicer):
            def disconnect(self, request, context):
                names = context.auth_context().get("x509_common_name", [])
                outer.requests.put((request, [n.decode() for n in names]))
                return client_pb2.Empty()

        key, crt = credentials("client_receive")
        self.server = grpc.server(futures.ThreadPoolExecutor(max_workers=2))
        client_pb2_grpc.add_ClientServicer_to_server(Servicer(), self.server)
        creds = grpc.ssl_server_credentials([(key, crt)], root_certificates=read("/etc/xant/ca.crt", "rb"),
                                            require_client_auth=True)
        self.server.add_secure_port("127.0.0.1:2020", creds)
        self.server.start()

    def stop(self):
        self.server.stop(None)


class Continuous(unittest.TestCase):
    """The 10 s periods of the checker and the watcher, as the program runs them."""

    @classmethod
    def setUpClass(cls):
        os.makedirs("/tmp/agent-programs", exist_ok=True)
        write(HOSTS, ORIGINAL)
        cls.client = ClientStandIn()
        cls.agent = Agent()
        cls.stub = cls.agent.stub

    @classmethod
    def tearDownClass(cls):
        rc, _, err = cls.agent.stop()
        cls.client.stop()
        assert rc == 0, err

    def continuous(self, zone, rules):
        self.stub.CheckRulesContinuously(pb.HealthCheckRulesRequest(zone_number=zone, health_check_rules=rules),
                                         timeout=30)

    def test_a_failing_continuous_rule_disconnects_its_zone_only(self):
        watched = sleeper("qx-watched")
        kept = sleeper("qx-kept")
        try:
            self.continuous(2, [rule(7, 5, 2, "type=0;name=qx-watched;")])
            self.continuous(5, [rule(8, 5, 2, "type=0;name=qx-kept;")])
            time.sleep(0.5)
            self.assertTrue(self.client.requests.empty())
            end(watched)
            request, names = self.client.requests.get(timeout=25)
            self.assertEqual(2, request.zone_number)
            text = 'Application "qx-watched" is not running. '
            self.assertEqual("You are disconnected because " + text + "You must run that first.",
                             request.client_message)
            self.assertEqual(text + "It must be run.", request.server_message)
            self.assertEqual(["client_send"], names)
            # Zone 2's rules are gone; zone 5 is still checked and passes.
            time.sleep(11)
            self.assertTrue(self.client.requests.empty())
            self.stub.RemoveContinuousCheck(pb.RemoveContinuousCheckRequest(zone_number=5), timeout=5)
        finally:
            end(watched)
            end(kept)

    def test_the_watcher_cleans_up_after_the_client_has_ended(self):
        client = sleeper("qx-client-watched", uid=NOBODY)
        ruled = sleeper("qx-ruled")
        try:
            self.stub.setPID(pb.PidRequest(pid=client.pid), timeout=5)
            self.stub.setHostDNS(records_request(4, [("watched.example", "10.4.4.4")]), timeout=15)
            self.continuous(4, [rule(9, 5, 2, "type=0;name=qx-ruled;")])
            self.assertEqual(ORIGINAL + block(("watched.example", "10.4.4.4")), read(HOSTS))
            end(client)
            self.assertTrue(wait_for(lambda: read(HOSTS) == ORIGINAL, 25), read(HOSTS))
            self.assertTrue(wait_for(lambda: "All host DNSes Removed except defaults" in read(LOG), 5))
            # The continuous rules went with it: a rule that now fails disconnects nothing.
            end(ruled)
            time.sleep(11)
            self.assertTrue(self.client.requests.empty())
        finally:
            end(client)
            end(ruled)
            self.stub.setPID(pb.PidRequest(pid=0), timeout=5)


class Lifecycle(unittest.TestCase):
    def test_a_second_instance_refuses_to_start(self):
        first = Agent()
        try:
            pid_text = read(PID_FILE)
            self.assertEqual("%d\n" % first.proc.pid, pid_text)
            second = subprocess.run([AGENT], capture_output=True, text=True, timeout=20)
            self.assertNotEqual(0, second.returncode)
            self.assertIn("Another instance of application is running", second.stderr)
            self.assertEqual(pid_text, read(PID_FILE))
            self.assertTrue(serving())
        finally:
            rc, out, err = first.stop()
        self.assertEqual(0, rc, err)
        self.assertIn("Press 'Ctrl + C' to terminate . . .", out)
        self.assertIn("Shuting down the application . . .", read(LOG))

    def test_sigint_stops_it_as_well(self):
        agent = Agent()
        agent.channel.close()
        agent.proc.send_signal(signal.SIGINT)
        agent.proc.communicate(timeout=20)
        self.assertEqual(0, agent.proc.returncode)

    def test_a_stale_pid_file_is_reused(self):
        write(PID_FILE, "999999\n")
        os.chmod(PID_FILE, 0o666)
        agent = Agent()
        self.assertEqual("%d\n" % agent.proc.pid, read(PID_FILE))
        self.assertEqual(0o644, stat.S_IMODE(os.stat(PID_FILE).st_mode))
        self.assertEqual(0, agent.stop()[0])
        self.assertTrue(os.path.exists(PID_FILE))

    def test_what_another_user_or_a_link_put_in_place_of_the_pid_file_does_not_stop_it(self):
        victim = "/tmp/victim"

        def as_nobody(*command):
            subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] +
                           list(command), capture_output=True, text=True, timeout=20)

        def plant_symlink():
            os.symlink(victim, PID_FILE)

        def plant_hard_link():
            os.link(victim, PID_FILE)

        def plant_foreign_file():
            as_nobody("sh", "-c", "echo 1 > " + PID_FILE)
            self.assertEqual(NOBODY, os.lstat(PID_FILE).st_uid)

        def plant_foreign_folder():
            as_nobody("sh", "-c", "mkdir %s && touch %s/inside" % (PID_FILE, PID_FILE))
            self.assertTrue(os.path.isdir(PID_FILE))

        def agent_run_as_another_user():
            # It takes the file, then fails for want of the root-only key.
            as_nobody(AGENT)
            self.assertEqual(NOBODY, os.lstat(PID_FILE).st_uid)

        for plant in (plant_symlink, plant_hard_link, plant_foreign_file, plant_foreign_folder,
                      agent_run_as_another_user):
            with self.subTest(plant.__name__):
                if os.path.isdir(PID_FILE):
                    shutil.rmtree(PID_FILE)
                elif os.path.lexists(PID_FILE):
                    os.unlink(PID_FILE)
                write(victim, "keep\n")
                plant()
                agent = Agent()
                try:
                    status = os.lstat(PID_FILE)
                    self.assertTrue(stat.S_ISREG(status.st_mode))
                    self.assertEqual((0, 1), (status.st_uid, status.st_nlink))
                    self.assertEqual("%d\n" % agent.proc.pid, read(PID_FILE))
                    self.assertEqual("keep\n", read(victim))
                    self.assertEqual(1, os.stat(victim).st_nlink)
                finally:
                    self.assertEqual(0, agent.stop()[0])
                self.assertEqual("%d\n" % agent.proc.pid, read(PID_FILE))

    def test_start_failures_give_a_non_zero_status_and_the_reason(self):
        taken = socket.socket()
        taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        taken.bind(("127.0.0.1", 2010))
        taken.listen()
        try:
            run = subprocess.run([AGENT], capture_output=True, text=True, timeout=20)
            self.assertEqual(1, run.returncode)
            self.assertIn("Failed to start grpc service", run.stderr)
        finally:
            taken.close()
        key = "/etc/xant/cert/client_agent_receive.key"
        os.rename(key, key + ".away")
        try:
            run = subprocess.run([AGENT], capture_output=True, text=True, timeout=20)
            self.assertEqual(1, run.returncode)
            self.assertIn("Failed to read grpc server credential", run.stderr)
        finally:
            os.rename(key + ".away", key)
        run = subprocess.run([AGENT, "--bogus"], capture_output=True, text=True, timeout=20)
        self.assertEqual(2, run.returncode)
        run = subprocess.run([AGENT, "--help"], capture_output=True, text=True, timeout=20)
        self.assertEqual(0, run.returncode)
        self.assertIn("/tmp/client_agent.pid", run.stdout)

    def test_a_caller_with_another_certificate_name_is_refused_on_every_method(self):
        agent = Agent()
        try:
            with channel("prax_send") as ch:
                stub = pb_grpc.ClientAgentStub(ch)
                rules = pb.HealthCheckRulesRequest(zone_number=0, health_check_rules=[rule(1, 5, 1, "")])
                calls = {
                    "update": lambda: list(stub.update(pb.UpdateRequest(), timeout=5)),
                    "setHostDNS": lambda: stub.setHostDNS(records_request(0, [("x.example", "10.0.0.1")]),
                                                          timeout=5),
                    "setInterfaceDNS": lambda: stub.setInterfaceDNS(pb.setDnsRequest(), timeout=5),
                    "removeHostDNS": lambda: stub.removeHostDNS(pb.removeDnsRequest(), timeout=5),
                    "removeInterfaceDNS": lambda: stub.removeInterfaceDNS(pb.removeDnsRequest(), timeout=5),
                    "checkLastStatusOfApplyDNS": lambda: stub.checkLastStatusOfApplyDNS(empty_pb2.Empty(),
                                                                                        timeout=5),
                    "setPID": lambda: stub.setPID(pb.PidRequest(pid=1234), timeout=5),
                    "ApplyCheckRules": lambda: stub.ApplyCheckRules(rules, timeout=5),
                    "ApplyCommandRules": lambda: stub.ApplyCommandRules(rules, timeout=5),
                    "CheckRulesContinuously": lambda: stub.CheckRulesContinuously(rules, timeout=5),
                    "RemoveContinuousCheck": lambda: stub.RemoveContinuousCheck(
                        pb.RemoveContinuousCheckRequest(), timeout=5),
                    "health": lambda: health_pb2_grpc.HealthStub(ch).Check(
                        health_pb2.HealthCheckRequest(service=SERVICE), timeout=5),
                }
                self.assertEqual(len(pb.DESCRIPTOR.services_by_name["ClientAgent"].methods) + 1, len(calls))
                for name, call in calls.items():
                    with self.subTest(name):
                        with self.assertRaises(grpc.RpcError) as caught:
                            call()
                        self.assertEqual(grpc.StatusCode.UNAUTHENTICATED, caught.exception.code())
            self.assertEqual(ORIGINAL, read(HOSTS))
        finally:
            self.assertEqual(0, agent.stop()[0])


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: writes /etc and mounts over /usr; runs only inside the sandbox")
        return 77
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", "2"], check=True, capture_output=True)
    write("/etc/xant/client.ini", "[Agent_Log]\nLevel = debug\nFlushLevel = debug\n")
    write(HOSTS, ORIGINAL)
    # Renames in the sandbox's /etc must work, as on a machine's own.
    write("/etc/rename-probe", "x")
    os.rename("/etc/rename-probe", "/etc/rename-probe2")
    os.unlink("/etc/rename-probe2")
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
