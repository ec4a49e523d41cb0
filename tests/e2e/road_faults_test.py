#!/usr/bin/python3
"""Faults the login road must survive: XANT-C killed during a session, the management server
closing the connection in the middle of the download, keep-alives left unanswered, a continuous
health-check rule that stops matching, and the client killed.

Runs as root inside tests/sandbox/sandbox --net.

  road_faults_test.py XANT-C quilox-agent quilox-client credwright provision-token python-stubs
"""
import os
import shutil
import signal
import subprocess
import time
import unittest

import road_fixture
from road import HOSTS, OPTION_FILE, OPTIONS, USER_ID, hosts_lines, queue_rules, wait_for, write_file

PROGRAMS = road_fixture.programs_from_argv()
# Keep-alives every second; a login given up after 4 s without answers.
KEEP_ALIVE_OPTIONS = "[KeepAlive]\nInterval = 1\nTimeout = 4\n"
SENTINEL = "qx-sentinel"
# Category 5 (a process), action 3 (must run, or the login is refused), a check rule (type 0).
SENTINEL_RULE = (1, 5, 3, "type=0;name=%s;" % SENTINEL, 0)


def each_host_record_once():
    return all(len(hosts_lines(name)) == 1 for name, _ in HOSTS)


class RoadFaultsTest(road_fixture.RoadCase):
    programs = PROGRAMS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        write_file(OPTION_FILE, OPTIONS + KEEP_ALIVE_OPTIONS)

    def test_xant_killed_during_a_session(self):
        server = self.serve()
        self.log_in()
        self.road.wait_hosts()
        rules = queue_rules()
        self.stop_program("xant", signal.SIGKILL)
        # The client's tunnel watchdog asks every 10 s and stops the connections.
        wait_for(lambda: "XANT-C is not responding." in self.road.client_log() or not self.road.client.alive(), 25,
                 "the client to see XANT-C gone")
        self.road.wait_hosts_gone(timeout=10)
        # A killed service cannot take its rules away; its next start must not add a second set.
        self.assertEqual(rules, queue_rules())
        self.road.start_xant()
        self.assertEqual(rules, queue_rules())
        self.stop_program("client")
        self.log_in(logins=2)
        self.road.wait_policies()
        self.road.wait_hosts()
        self.road.ping_through_tunnel()
        self.assertEqual(rules, queue_rules())
        self.assertTrue(server.seen("connection 2 from"), server.events)

    def test_server_closing_in_the_middle_of_the_download(self):
        server = self.serve(misbehave=["close-mid-frame"])
        self.road.start_client()
        server.wait_for("closed mid-frame")
        time.sleep(2)
        # Nothing of the broken download stays while the client waits to retry.
        self.assertFalse(server.seen("connection 2"), "retried without the reconnect wait")
        self.assertFalse(self.road.tunnel_carries_ping(), "policies of the broken download in force")
        self.assertNoHostRecords()
        self.assertTrue(self.road.client.alive(), self.road.client.console())
        self.assertIn("|E]: [1:%d]" % USER_ID, self.road.client_log())
        # The client retries by its rules (a wait of 8 to 15 s) and the second login completes.
        self.road.logged_in(timeout=40)
        self.assertTrue(server.seen("connection 2 from"), server.events)
        self.road.wait_hosts()
        self.road.ping_through_tunnel()

    def test_keep_alives_unanswered_lead_to_a_new_login_that_replaces_the_old_one(self):
        server = self.serve()
        self.log_in()
        self.road.wait_hosts()
        applied = self.road.policies_applied()
        server.tell("keep-alive off")
        server.wait_for("keep-alive off", timeout=10)
        self.road.logged_in(logins=2, timeout=60)
        server.tell("keep-alive on")
        self.road.wait_policies(applied + 1)
        wait_for(each_host_record_once, 20, "the host records once")
        time.sleep(1)
        self.assertTrue(each_host_record_once(), [hosts_lines(name) for name, _ in HOSTS])
        self.road.tcp_through_tunnel(size=50000)

    def test_a_continuous_rule_that_stops_matching_disconnects_the_zone(self):
        sentinel = os.path.join(self.road.work, SENTINEL)
        shutil.copy("/bin/sleep", sentinel)
        process = subprocess.Popen([sentinel, "600"])
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        self.serve(health_rules=[SENTINEL_RULE])
        self.log_in()
        self.road.wait_hosts()
        self.assertTrue(self.road.tunnel_carries_ping())
        removed = self.road.policies_removed()
        process.kill()
        process.wait()
        # The agent's continuous checker runs every 10 s and asks the client to disconnect the zone.
        self.road.wait_hosts_gone(timeout=30)
        wait_for(lambda: self.road.policies_removed() > removed, 15, "the zone's policies removed")
        self.assertFalse(self.road.tunnel_carries_ping())

    def test_client_killed(self):
        server = self.serve()
        self.log_in()
        self.road.wait_hosts()
        self.stop_program("client", signal.SIGKILL)
        # The agent's client watcher runs every 10 s.
        self.road.wait_hosts_gone(timeout=30)
        self.log_in(logins=2)
        self.assertTrue(server.seen("connection 2 from"), server.events)
        self.road.wait_hosts()
        wait_for(each_host_record_once, 5, "the host records once")
        self.road.ping_through_tunnel()
        self.assertEqual(0, self.stop_program("client"))
        self.road.wait_hosts_gone(timeout=10)


if __name__ == "__main__":
    road_fixture.skip_unless_sandboxed()
    unittest.main(verbosity=2)
