#!/usr/bin/python3
"""The login road end to end, and the faults it must survive: the programs stopped by SIGTERM
and killed by SIGKILL, and a management server that closes the connection in the middle of the
configuration download.

Runs as root inside tests/sandbox/sandbox --net.

  road_test.py XANT-C quilox-agent quilox-client credwright provision-token python-stubs
"""
import signal
import time
import unittest

import road_fixture
from road import HOSTS, PIN, USER_ID, hosts_lines, queue_rules

PROGRAMS = road_fixture.programs_from_argv()


class LoginRoadTest(road_fixture.RoadCase):
    programs = PROGRAMS

    def test_login_then_logout_leaves_nothing(self):
        server = self.serve()
        self.log_in()
        self.assertTrue(server.seen("client proof verified"), server.events)
        self.assertTrue(server.seen("connection 1 from " + road_fixture.road.WORKSTATION), server.events)
        # The login lives on after the server has closed the download.
        server.wait_for("client closed")
        time.sleep(1)
        self.assertTrue(self.road.client.alive())
        console = self.road.client.console()
        self.assertEqual(0, self.stop_program("client"), console)
        text = self.road.client_log() + console
        self.assertNotIn(PIN, text.replace("Quilox Client", ""))
        self.assertNoHostRecords()

    def test_sigterm_ends_each_program_and_removes_what_it_installed(self):
        self.serve()
        self.log_in()
        self.assertEqual(0, self.stop_program("client"))
        rules = queue_rules()
        self.assertEqual(2, len(rules), rules)
        self.assertEqual(0, self.stop_program("agent"))
        self.assertFalse(road_fixture.road.port_open(2010))
        self.assertEqual(0, self.stop_program("xant"))
        self.assertFalse(road_fixture.road.port_open(1999))
        self.assertEqual([], queue_rules())
        self.assertEqual([], self.road.leftovers())

    def test_xant_killed_then_started_again_holds_one_set_of_rules(self):
        self.serve()
        self.log_in()
        rules = queue_rules()
        self.stop_program("xant", signal.SIGKILL)
        # A killed service cannot take its rules away; its next start must not add a second set.
        self.assertEqual(rules, queue_rules())
        self.road.start_xant()
        self.assertEqual(rules, queue_rules())
        self.assertEqual(0, self.stop_program("client"))
        self.log_in(logins=2)
        self.assertEqual(rules, queue_rules())

    def test_client_killed_then_a_new_client_logs_in(self):
        server = self.serve()
        self.log_in()
        self.stop_program("client", signal.SIGKILL)
        self.log_in(logins=2)
        self.assertTrue(server.seen("connection 2 from"), server.events)
        self.assertEqual(0, self.stop_program("client"))
        self.assertNoHostRecords()

    def test_server_closing_in_the_middle_of_the_download_is_retried(self):
        server = self.serve(misbehave=["close-mid-frame"])
        self.road.start_client()
        server.wait_for("closed mid-frame")
        # Nothing of the broken download stays applied while the client waits to retry.
        time.sleep(2)
        self.assertFalse(server.seen("connection 2"), "retried without the reconnect wait")
        self.assertEqual(self.road.policies_applied(), self.road.policies_removed())
        for name, _ in HOSTS:
            self.assertEqual([], hosts_lines(name))
        self.assertTrue(self.road.client.alive(), self.road.client.console())
        self.assertIn("|E]: [1:%d]" % USER_ID, self.road.client_log())
        # The client retries by its rules (a wait of 8 to 15 s) and the second login completes.
        self.road.logged_in(timeout=40)
        self.assertTrue(server.seen("connection 2 from"), server.events)
        self.assertEqual(0, self.stop_program("client"))
        self.assertNoHostRecords()


if __name__ == "__main__":
    road_fixture.skip_unless_sandboxed()
    unittest.main(verbosity=2)
