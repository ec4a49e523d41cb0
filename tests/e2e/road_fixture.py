"""The road as a test fixture: the networks, credentials, token and peers once per test class,
XANT-C and quilox-agent running before each test, a management server per test.

Test scripts take the programs as their first arguments (road.Programs.ARGS), then optionally
--compressed for a road whose tunnel compresses.
"""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road  # noqa: E402


def programs_from_argv():
    count = len(road.Programs.ARGS.split())
    if len(sys.argv) < count + 1:
        print("usage: %s %s" % (sys.argv[0], road.Programs.ARGS), file=sys.stderr)
        sys.exit(2)
    programs = road.Programs(*sys.argv[1:count + 1])
    del sys.argv[1:count + 1]
    if "--compressed" in sys.argv:
        sys.argv.remove("--compressed")
        RoadCase.compression = True
    return programs


def skip_unless_sandboxed():
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: the road needs root inside the sandbox's mount and network namespaces")
        sys.exit(77)


class RoadCase(unittest.TestCase):
    programs = None
    compression = False

    @classmethod
    def setUpClass(cls):
        cls.road = road.Road(cls.programs, cls.compression)
        try:
            cls.road.build_networks()
            cls.road.install_credentials()
            cls.road.make_token()
            cls.road.start_gateway()
        except Exception:
            cls.road.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.road.close()
        assert cls.road.networks_gone()

    def setUp(self):
        if self.road.xant is None:
            self.road.start_xant()
        if self.road.agent is None:
            self.road.start_agent()

    def tearDown(self):
        # A clean logout, so no host record of one test reaches the next.
        if self.road.client is not None:
            self.stop_program("client")
            self.road.wait_hosts_gone(timeout=15)
        self.road.stop_server()

    def serve(self, misbehave=(), health_rules=()):
        self.road.start_server(misbehave, health_rules)
        return self.road.server

    def log_in(self, logins=1):
        self.road.start_client()
        self.road.logged_in(logins)

    def stop_program(self, attribute, sig=signal.SIGTERM):
        """Signals one of the road's programs and returns its exit status."""
        program = getattr(self.road, attribute)
        setattr(self.road, attribute, None)
        return program.stop(sig)

    def assertNoHostRecords(self):
        self.assertEqual([], [line for name, _ in road.HOSTS for line in road.hosts_lines(name)])
