#!/usr/bin/python3
"""The login road through the tunnel, and the faults that need the client's links to XANT-C and
the agent: policies and host records applied and removed, traffic of the protected network only
inside tunnel datagrams (a capture on the workstation's veth), keep-alives left unanswered, a
continuous health-check rule that stops matching, the tunnel service and the client killed.

Runs as root inside tests/sandbox/sandbox --net.

  road_links_test.py XANT-C quilox-agent quilox-client credwright provision-token python-stubs
"""
import os
import shutil
import signal
import subprocess
import time
import unittest

import road_fixture
from road import HOSTS, OPTION_FILE, OPTIONS, RoadError, hosts_lines, wait_for, write_file

PROGRAMS = road_fixture.programs_from_argv()
# Keep-alives every second, a login given up after 4 s without answers.
KEEP_ALIVE_OPTIONS = "[KeepAlive]\nInterval = 1\nTimeout = 4\n"
SENTINEL = "qx-sentinel"
# Category 5 (process), action 3 (must run, else the login is refused), a check rule.
SENTINEL_RULE = (1, 5, 3, "type=0;name=%s;" % SENTINEL, 0)


def each_host_record_once():
    return all(len(hosts_lines(name)) == 1 for name, _ in HOSTS)


def no_host_record():
    return not any(hosts_lines(name) for name, _ in HOSTS)


class TunnelRoadTest(road_fixture.RoadCase):
    programs = PROGRAMS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        write_file(OPTION_FILE, OPTIONS + KEEP_ALIVE_OPTIONS)

    def test_login_road_through_the_tunnel(self):
        self.serve()
        self.log_in()
        self.road.wait_policies()
        self.road.wait_hosts()
        self.road.ping_through_tunnel()
        self.road.tcp_through_tunnel()
        removed = self.road.policies_removed()
        self.assertEqual(0, self.stop_program("client"))
        wait_for(lambda: self.road.policies_removed() > removed, 10, "the policies removed at logout")
        self.road.wait_hosts_gone(timeout=10)
        with self.assertRaises(RoadError):
            self.road.ping_through_tunnel()

    def test_unanswered_keep_alives_lead_to_a_new_login_that_replaces_the_old_one(self):
        server = self.serve()
        self.log_in()
        self.road.wait_hosts()
        applied = self.road.policies_applied()
        server.tell("keep-alive off")
        server.wait_for("keep-alive", timeout=10)
        self.road.logged_in(logins=2, timeout=60)
        server.tell("keep-alive on")
        self.road.wait_policies(applied + 1)
        wait_for(each_host_record_once, 20, "the host records once")
        time.sleep(2)
        self.assertTrue(each_host_record_once(), [hosts_lines(name) for name, _ in HOSTS])
        self.road.tcp_through_tunnel(size=50000)

    def test_a_failing_continuous_rule_disconnects_the_zone(self):
        sentinel = os.path.join(self.road.work, SENTINEL)
        shutil.copy("/bin/sleep", sentinel)
        process = subprocess.Popen([sentinel, "600"])
        self.addCleanup(lambda: (process.kill(), process.wait()))
        self.serve(health_rules=[SENTINEL_RULE])
        self.log_in()
        self.road.wait_hosts()
        removed = self.road.policies_removed()
        process.kill()
        process.wait()
        # The agent's continuous checker runs every 10 s.
        self.road.wait_hosts_gone(timeout=30)
        wait_for(lambda: self.road.policies_removed() > removed, 15, "the zone's policies removed")

    def test_xant_killed_during_a_session_stops_the_connection(self):
        server = self.serve()
        self.log_in()
        self.road.wait_policies()
        self.stop_program("xant", signal.SIGKILL)
        # The client's tunnel watchdog asks every 10 s.
        wait_for(lambda: "XANT-C" in self.road.client_log() and "respond" in self.road.client_log()
                 or not self.road.client.alive(), 25,
                 "the client to see the tunnel service gone")
        self.road.start_xant()
        self.stop_program("client")
        self.log_in(logins=2)
        self.road.wait_policies()
        self.road.ping_through_tunnel()
        self.assertTrue(server.seen("connection 2"))

    def test_client_killed_the_agent_removes_its_host_records(self):
        self.serve()
        self.log_in()
        self.road.wait_hosts()
        self.stop_program("client", signal.SIGKILL)
        # The agent's client watcher runs every 10 s.
        self.road.wait_hosts_gone(timeout=30)
        self.log_in(logins=2)
        self.road.wait_hosts()


if __name__ == "__main__":
    road_fixture.skip_unless_sandboxed()
    unittest.main(verbosity=2)
