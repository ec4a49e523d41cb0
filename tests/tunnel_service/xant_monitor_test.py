#!/usr/bin/python3
"""XANT-C follows edits of its option file and of its traffic log filter while it runs.

Runs inside the sandbox, on the namespace test's veth pair. Each edit keeps the file's size
and its last-write time within the same second as the one before (set to the nanosecond),
so only the full-resolution time tells the edits apart; each must take effect within the
monitor's period of one second, without a restart.

  xant_monitor_test.py XANT-C nfq_accept_loop credwright make-credentials.sh python-stubs
"""
import os
import re
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xant_namespace_test as xns  # noqa: E402  (takes its five arguments from sys.argv)

FILTER_FILE = "/etc/xant/log_filter.txt"
APPLIED = "Option file applied successfully."
RECEIVED = "Receive get driver type message."
FILTER_APPLIED = "Log filter was changed and applied successfully [Count: 1]."
# The monitor polls every second; a change shows within that, with room for a busy machine.
PERIOD_WAIT = 4.0
OPTIONS = """[XANT]
CPUCore = 2
LoggingTraffics = 1
[Xant_Common_Log]
Level = {level}
FlushLevel = trace
[Xant_Traffics_Log]
Level = trace
FlushLevel = trace
"""


def write_at(path, text, seconds, nanoseconds):
    """Replaces the file by one whose last-write time is the given second and nanosecond, so
    no poll sees the text before its time is set."""
    temporary = path + ".new"
    with open(temporary, "w") as out:
        out.write(text)
    os.chmod(temporary, 0o644)
    stamp = seconds * 1000000000 + nanoseconds
    os.utime(temporary, ns=(stamp, stamp))
    os.replace(temporary, path)


def traffic_log():
    folder = "/var/log/xant"
    return "".join(xns.read_text(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                   if name.startswith("xant_traffics"))


def to_port(port):
    """Traffic log lines of packets from this host to the peer's port."""
    return re.findall(r"%s\s+%s\s+\S*\s+\d+\s+\d+\s+%d\b" % (re.escape(xns.LOCAL), re.escape(xns.PEER), port),
                      traffic_log())


def send_udp(port):
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.sendto(b"marker", (xns.PEER, port))


class XantMonitorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        xns.XantNamespaceTest.setUpClass.__func__(cls)

    @classmethod
    def tearDownClass(cls):
        xns.XantNamespaceTest.tearDownClass.__func__(cls)

    def start(self, level):
        # A second earlier, so the first edit differs from it in whole seconds too.
        write_at(xns.OPTION_FILE, OPTIONS.format(level=level), int(time.time()) - 1, 0)
        service = xns.Service()
        self.addCleanup(lambda: service.process.poll() is None and service.kill())
        # At level error the common log does not say the service started; its console does.
        xns.wait_for(lambda: "Press 'Ctrl + C'" in service.console() or service.process.poll() is not None,
                     what="service start")
        return service

    def test_a_logger_level_changed_twice_within_one_second_follows_both_changes(self):
        service = self.start("error")
        xns.wait_for(lambda: xns.driver_type()[0] == "OK", what="gRPC server")
        count = lambda text: service.common_log().count(text)
        second = int(time.time())

        write_at(xns.OPTION_FILE, OPTIONS.format(level="debug"), second, 100000000)
        xns.wait_for(lambda: count(APPLIED) == 1, timeout=PERIOD_WAIT, what="the first change applied")
        self.assertEqual(count(RECEIVED), 0, "info lines are not written at level error")
        xns.driver_type()
        xns.wait_for(lambda: count(RECEIVED) == 1, timeout=PERIOD_WAIT, what="an info line at level debug")

        # Same size, same second: only the time's fraction differs.
        write_at(xns.OPTION_FILE, OPTIONS.format(level="error"), second, 900000000)
        xns.wait_for(lambda: count(APPLIED) == 2, timeout=PERIOD_WAIT, what="the second change applied")
        xns.driver_type()
        # A later edit's line comes after anything the call would have written.
        write_at(xns.OPTION_FILE, OPTIONS.format(level="error"), second + 1, 0)
        xns.wait_for(lambda: count(APPLIED) == 3, timeout=PERIOD_WAIT, what="the third change applied")
        self.assertEqual(count(RECEIVED), 1, "level error again after the second change")
        self.assertEqual(service.stop(), 0)

    def test_traffic_logging_follows_an_edited_filter_file(self):
        second = int(time.time())
        write_at(FILTER_FILE, "# echo only\nlogfilter 0 0 0 17 0 5002 0\n", second, 100000000)
        service = self.start("info")
        xns.wait_for(lambda: FILTER_APPLIED in service.common_log(), what="the filter read at start")
        self.assertTrue(xns.udp_echo())
        xns.wait_for(lambda: to_port(5002), timeout=PERIOD_WAIT, what="the echo's datagram in the traffic log")
        self.assertEqual(to_port(5003), [])

        write_at(FILTER_FILE, "# echo only\nlogfilter 0 0 0 17 0 5003 0\n", second, 900000000)
        xns.wait_for(lambda: service.common_log().count(FILTER_APPLIED) == 2, timeout=PERIOD_WAIT,
                     what="the edited filter applied")
        logged = len(to_port(5002))
        self.assertTrue(xns.udp_echo())
        send_udp(5003)
        xns.wait_for(lambda: to_port(5003), timeout=PERIOD_WAIT, what="the datagram the new row asks for")
        self.assertEqual(len(to_port(5002)), logged, "the echo's datagrams are no longer logged")
        self.assertEqual(service.stop(), 0)


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: changes /etc/xant and the network; runs only inside the sandbox")
        sys.exit(77)
    unittest.main(verbosity=2)
