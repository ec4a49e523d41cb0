#!/usr/bin/python3
"""The login road end to end: login, policies in XANT-C, host records in /etc/hosts, ping and
TCP transfers (text, zeros, random) through the tunnel with a capture on the workstation's veth,
logout; and SIGTERM to each program, which must end it cleanly and remove what it installed.
With --compressed the tunnel compresses.

Runs as root inside tests/sandbox/sandbox --net.

  road_test.py XANT-C quilox-agent quilox-client credwright provision-token python-stubs [--compressed]
"""
import unittest

import road_fixture
from road import PIN, PAYLOADS, port_open, queue_rules, wait_for
from traffic_kinds import assert_compression

PROGRAMS = road_fixture.programs_from_argv()


class LoginRoadTest(road_fixture.RoadCase):
    programs = PROGRAMS

    def test_login_road_through_the_tunnel(self):
        server = self.serve()
        self.log_in()
        self.assertTrue(server.seen("client proof verified"), server.events)
        self.road.wait_policies()
        self.road.wait_hosts()
        self.road.ping_through_tunnel()
        # Only tunnel datagrams to the gateway cross the veth; the marker never shows.
        for kind in PAYLOADS:
            with self.subTest(kind):
                before = self.road.gateway_stats()
                self.road.tcp_through_tunnel(kind=kind)
                after = self.road.gateway_stats()
                self.assertEqual(after["refused"], before["refused"], after)
                assert_compression(self, self.compression, kind, before, after)
        removed = self.road.policies_removed()
        console = self.road.client.console()
        self.assertEqual(0, self.stop_program("client"), console)
        wait_for(lambda: self.road.policies_removed() > removed, 10, "the policies removed at logout")
        self.road.wait_hosts_gone(timeout=10)
        self.assertFalse(self.road.tunnel_carries_ping())
        self.assertNotIn(PIN, (self.road.client_log() + console).replace("Quilox Client", ""))

    def test_sigterm_ends_each_program_and_removes_what_it_installed(self):
        self.serve()
        self.log_in()
        self.road.wait_hosts()
        self.assertEqual(0, self.stop_program("client"))
        self.road.wait_hosts_gone(timeout=10)
        rules = queue_rules()
        self.assertEqual(2, len(rules), rules)
        self.assertEqual(0, self.stop_program("agent"))
        self.assertFalse(port_open(2010))
        self.assertEqual(0, self.stop_program("xant"))
        self.assertFalse(port_open(1999))
        self.assertEqual([], self.road.leftovers())

    def test_sigterm_to_the_services_under_a_live_login(self):
        self.serve()
        self.log_in()
        self.road.wait_hosts()
        self.assertEqual(0, self.stop_program("agent"))
        self.assertNoHostRecords()
        self.assertEqual(0, self.stop_program("xant"))
        self.assertEqual([], queue_rules())
        self.assertFalse(self.road.tunnel_carries_ping())


if __name__ == "__main__":
    road_fixture.skip_unless_sandboxed()
    unittest.main(verbosity=2)
