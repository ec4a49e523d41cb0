#!/usr/bin/python3
"""XANT-C started with one of the things it needs missing or wrong: each time it goes on, and
standard error tells why and what to do.

Runs inside the sandbox (private mount and network namespaces): no credentials, port 1999
taken, a missing or unsafe firewall template, an up script that fails, a user other than root.
A failed up script leaves no rule behind and the driver counts as not loaded: getDriverType
answers INTERNAL, so a client does not go on as if its traffic were protected.

  xant_startup_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tunnel_service"))
import xant_namespace_test as xns  # noqa: E402  (takes its five arguments from sys.argv)

TEMPLATE = "/etc/xant/netfilter.template"
GOOD_TEMPLATE = "iptables -A OUTPUT -o xs0 -j NFQUEUE --queue-num 0\n"
FAILING_TEMPLATE = GOOD_TEMPLATE + "iptables -A OUTPUT -o xs0 -j NOSUCHTARGET\n"
CREDENTIALS = "/etc/xant/cert/prax_receive.key"
STARTED = "Packet Filtering Started"


class Run:
    """One XANT-C -r run with its standard output and standard error kept apart."""

    def __init__(self, *prefix):
        stamp = time.monotonic_ns()
        self.out = open("/tmp/xant-out-%d.txt" % stamp, "w+")
        self.err = open("/tmp/xant-err-%d.txt" % stamp, "w+")
        self.process = subprocess.Popen([*prefix, xns.XANT, "-r"], stdout=self.out, stderr=self.err)

    @staticmethod
    def text(stream):
        stream.flush()
        with open(stream.name) as read:
            return read.read()

    def stdout(self):
        return self.text(self.out)

    def stderr(self):
        return self.text(self.err)

    def wait_for_stderr(self, text):
        xns.wait_for(lambda: text in self.stderr() or self.process.poll() is not None, what=repr(text))
        self.assert_running()

    def assert_running(self):
        if self.process.poll() is not None:
            raise AssertionError("XANT-C ended with %s:\n%s%s" % (self.process.returncode, self.stdout(),
                                                                  self.stderr()))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout=30)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.err.close()


class XantStartupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xns.write_file(xns.OPTION_FILE, xns.OPTIONS)
        xns.sh("bash", xns.MAKE_CREDENTIALS, "--credwright", xns.CREDWRIGHT, "--bits", "2048")

    def setUp(self):
        xns.write_file(TEMPLATE, GOOD_TEMPLATE)

    def tearDown(self):
        for line in xns.queue_rules():
            xns.sh("iptables", *line.replace("-A", "-D", 1).split(), check=False)

    def start(self, *prefix):
        run = Run(*prefix)
        self.addCleanup(run.close)
        return run

    def started(self, *prefix):
        run = self.start(*prefix)
        xns.wait_for(lambda: STARTED in xns.Service.common_log() or run.process.poll() is not None,
                     what="the service start")
        run.assert_running()
        return run

    def test_without_credentials_it_goes_on_and_tells_how_to_make_them(self):
        shutil.move(CREDENTIALS, CREDENTIALS + ".aside")
        self.addCleanup(shutil.move, CREDENTIALS + ".aside", CREDENTIALS)
        run = self.start()
        run.wait_for_stderr("scripts/make-credentials.sh")
        self.assertIn(CREDENTIALS, run.stderr())
        self.assertIn("make-credentials.sh", xns.Service.common_log())
        self.assertEqual(xns.driver_type()[0], "UNAVAILABLE")
        self.assertEqual(run.stop(), 0)

    def test_with_port_1999_taken_it_goes_on_and_says_so(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 1999))
        holder.listen(1)
        run = self.start()
        run.wait_for_stderr("port 1999")
        self.assertIn("Failed to start gRPC server on 127.0.0.1:1999.", run.stderr())
        self.assertIn("Stop it", run.stderr())
        self.assertEqual(run.stop(), 0)

    def test_a_template_it_cannot_use_leaves_no_rules_and_says_what_to_write(self):
        def missing():
            os.remove(TEMPLATE)

        def world_writable():
            os.chmod(TEMPLATE, 0o666)

        def linked():
            os.rename(TEMPLATE, TEMPLATE + ".real")
            os.symlink(TEMPLATE + ".real", TEMPLATE)

        for spoil in (missing, world_writable, linked):
            with self.subTest(spoil.__name__):
                xns.write_file(TEMPLATE, GOOD_TEMPLATE)
                spoil()
                run = self.start()
                run.wait_for_stderr("netfilter.template")
                self.assertIn("Can't generate required scripts!", run.stderr())
                self.assertIn("owned by root and writable only by root", run.stderr())
                self.assertIn("ERROR: can't open " + TEMPLATE, run.stdout())
                self.assertEqual(xns.queue_rules(), [])
                # It goes on as a loaded driver without rules.
                xns.wait_for(lambda: xns.driver_type()[0] == "OK", what="the gRPC server")
                self.assertEqual(xns.driver_type(), ("OK", 3))
                self.assertEqual(run.stop(), 0)
                run.close()
                for leftover in (TEMPLATE, TEMPLATE + ".real"):
                    if os.path.lexists(leftover):
                        os.remove(leftover)

    def test_a_failing_up_script_takes_its_rules_back_and_the_driver_counts_as_not_loaded(self):
        xns.write_file(TEMPLATE, FAILING_TEMPLATE)
        run = self.started()
        run.wait_for_stderr("Firewall up script failed")
        self.assertIn("NOSUCHTARGET", run.stderr())
        self.assertIn("Correct the rule in " + TEMPLATE, run.stderr())
        self.assertEqual(xns.queue_rules(), [], "the rule the script did add is gone")
        xns.wait_for(lambda: xns.driver_type()[0] != "UNAVAILABLE", what="the gRPC server")
        self.assertEqual(xns.driver_type()[0], "INTERNAL")
        self.assertIn("Network Driver Error: Firewall up script failed", xns.Service.common_log())
        self.assertIn("Network Filter Driver load failed.", run.stdout())
        self.assertNotIn("Press 'Ctrl + C'", run.stdout())
        self.assertEqual(run.stop(), 0)
        self.assertFalse(os.path.exists("/var/run/quiloxdown.sh"))

    def test_as_another_user_it_goes_on_and_says_to_run_it_as_root(self):
        run = self.start("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
        run.wait_for_stderr("not as root")
        self.assertIn("XANT-C runs as user id 65534", run.stderr())
        self.assertIn("Start it as root", run.stderr())
        # What follows from it is told too: the queue and the credentials.
        run.wait_for_stderr("Network Driver Error")
        run.wait_for_stderr("make-credentials.sh")
        self.assertEqual(xns.queue_rules(), [])
        self.assertEqual(run.stop(), 0)
        self.assertIn("\n\nPlease wait...\n", run.stdout())
        self.assertIn("Bye!", run.stdout())


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the firewall; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
