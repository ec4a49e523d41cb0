#!/usr/bin/python3
"""The client program's link to the agent, in private mount and network namespaces: at start
the program tells the agent (a grpcio stand-in of the ClientAgent service with the installed
credentials) its process id, and a refusal is logged without ending the program.

    agent_link_test.py CLIENT PROVISION MAKE_CREDENTIALS CREDWRIGHT STUB_DIR STANDINS_DIR
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLIENT, PROVISION, MAKE, CREDWRIGHT, STUBS, STANDINS = sys.argv[1:7]
del sys.argv[1:7]
sys.path.insert(0, STUBS)
sys.path.insert(0, STANDINS)
import grpc  # noqa: E402
import standins  # noqa: E402

PIN = "2468"
LOG = "/var/log/xant/quilox-client.log"
# The programs are our own: the sanitizer runtime preloaded for Python must not reach them.
ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def setUpModule():
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", "2"], check=True, capture_output=True,
                   env=ENV)


def client_log():
    if not os.path.exists(LOG):
        return ""
    with open(LOG, errors="replace") as log:
        return log.read()


class AgentLinkTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="agent-link-")
        self.token = os.path.join(self.dir, "t.usf")
        subprocess.run([PROVISION, self.token, PIN, "zone-key=" + "00" * 32, "user-id=1234"], check=True, env=ENV)
        self.agent = standins.client_agent().start()

    def tearDown(self):
        self.agent.stop()

    def run_client_until_told(self):
        """Runs the client on zone 1 (no management server answers) until the agent was asked
        or the program ended; then SIGTERM. Returns the setPID requests and the log."""
        if os.path.exists(LOG):
            os.remove(LOG)
        process = subprocess.Popen([CLIENT, "-t", self.token, "-z", "1", "-p", PIN], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, env=ENV)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not self.agent.calls("setPID") and process.poll() is None:
            time.sleep(0.05)
        # The outcome of the call reaches the log just after the request.
        time.sleep(1)
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        try:
            process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        return process.pid, [r for _, r in self.agent.calls("setPID")], client_log()

    def test_the_agent_is_told_the_process_id(self):
        cases = [
            # (name, what the stand-in does, text expected in the log, text not expected)
            ("answered", None, None, "Failed to set client PID"),
            ("refused", (grpc.StatusCode.INTERNAL, "no record for you"),
             "Failed to set client PID: no record for you", None),
            ("caller not admitted", "admit-nobody", "Failed to set client PID", None),
        ]
        for name, behaviour, expected, unexpected in cases:
            with self.subTest(name):
                self.agent.reset()
                self.agent.allowed = {"client_send"}
                if behaviour == "admit-nobody":
                    self.agent.allowed = {"someone_else"}
                elif behaviour is not None:
                    self.agent.fail("setPID", *behaviour)
                pid, requests, log = self.run_client_until_told()
                self.assertEqual([pid], [r.pid for r in requests], log)
                self.assertIn(["client_send"], self.agent.callers())
                if expected:
                    self.assertIn(expected, log)
                if unexpected:
                    self.assertNotIn(unexpected, log)

    def test_no_agent_is_logged_and_the_program_goes_on(self):
        self.agent.stop()
        pid, requests, log = self.run_client_until_told()
        self.assertEqual([], requests)
        self.assertIn("Failed to set client PID", log)
        self.assertNotIn("agent link is not available", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
