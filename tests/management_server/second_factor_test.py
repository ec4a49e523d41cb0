#!/usr/bin/python3
"""The second factor through the console client: the test management server asks for it after
the token handshake and the console host asks on a pseudo-terminal, where the test types the
answer. One-time code, TOTP, the method choice, a push accepted after the receive deadline, the
user's cancel, no terminal, a stop while a question is open, the QR registration.

    second_factor_test.py LOGIN_DRIVER STUB_DIR ZELK_REFERENCE
"""

import os
import pty
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import management_server as ms  # noqa: E402

DRIVER, messages_pb2, ZELK = harness.arguments(sys.argv)
ZONE_KEY = bytes(range(32))
USER_ID = 1234
CODE = "482913"


class Run:
    def __init__(self, output, server, seconds):
        self.output = output
        self.server = server
        self.seconds = seconds
        self.code = int(next(line.split()[1] for line in output if line.startswith("errorCode ")))

    def said(self, text):
        return any(text in line for line in self.output)


def login(mfa, answers=(), *args, push_delay=0.0, terminal=True, qr_text=None):
    """Runs the console driver; answers are (prompt text, line typed) in order."""
    events = []
    extra = {"qr_text": qr_text} if qr_text is not None else {}
    server = ms.ManagementServer(messages_pb2, ZELK, ZONE_KEY, USER_ID, 7, "none", report=events.append, mfa=mfa,
                                 mfa_code=CODE, push_delay=push_delay, **extra)
    master, slave = pty.openpty()
    stdin = slave if terminal else subprocess.DEVNULL
    argv = [DRIVER, "console=1", "zone-key=" + ZONE_KEY.hex(), "user-id=%d" % USER_ID, "deadline-ms=1000",
            "wait-ms=10", "give-up-ms=20000", "tries=0", "mfa-wait-ms=10000"] + list(args)
    start = time.monotonic()
    output = []
    try:
        with harness.serving(server, 2):
            driver = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      env=harness.DRIVER_ENV)
            pending = list(answers)
            for line in driver.stdout:
                output.append(line.rstrip("\n"))
                if pending and pending[0][0] in line:
                    os.write(master, (pending.pop(0)[1] + "\n").encode())
            driver.stdout.close()
            driver.wait(60)
            if driver.returncode != 0:
                raise AssertionError("driver failed: %s" % driver.stderr.read())
            driver.stderr.close()
    finally:
        os.close(master)
        os.close(slave)
    return Run(output, server, time.monotonic() - start)


class SecondFactorTest(unittest.TestCase):
    def assertLoggedIn(self, run):
        self.assertEqual(0, run.code, (run.output, run.server.events))
        self.assertIn("code accepted" if run.server.mfa != "push" else "push accepted", run.server.events)
        self.assertIn("ack 25", run.server.events)

    def test_codes_typed_on_the_terminal(self):
        cases = [
            ("totp", [("Enter the totp code:", CODE)], "asked totp code"),
            ("otp", [("Enter the otp code sent to +49 30 1234 (a new code after 60 s):", CODE)], "asked otp code"),
            # The list shows the names in the server's order; "2" picks the SMS code.
            ("choice", [("Choose the second-factor method: 1 totp, 2 otp; or enter a code:", "2"),
                        ("Enter the otp code", CODE)], "chosen method 0"),
            ("choice", [("Choose the second-factor method", "1"), ("Enter the totp code:", CODE)], "chosen method 2"),
            # A code typed at the choice answers with the code itself (34).
            ("choice", [("Choose the second-factor method", CODE)], "received 34 8B"),
        ]
        for mfa, answers, event in cases:
            with self.subTest(mfa=mfa, answers=answers):
                run = login(mfa, answers)
                self.assertLoggedIn(run)
                self.assertIn(event, run.server.events)
                self.assertFalse(run.said(CODE), run.output)  # the code is never logged

    def test_push_accepted_after_the_receive_deadline(self):
        # The receive deadline is 1 s here; the user takes 2.5 s to accept.
        run = login("push", push_delay=2.5)
        self.assertLoggedIn(run)
        self.assertTrue(run.said("Please accept the push notification sent to your phone."), run.output)
        # The same push with a second-factor wait shorter than the user: the receive deadline ends it.
        run = login("push", (), "mfa-wait-ms=1200", push_delay=2.5)
        self.assertEqual(110, run.code, run.output)
        self.assertNotIn("ack 25", run.server.events)

    def test_cancel(self):
        cases = [
            ("an empty code", "totp", [("Enter the totp code:", "")], True),
            ("an empty choice", "choice", [("Choose the second-factor method", "")], True),
            ("a method outside the list", "choice", [("Choose the second-factor method", "7")], True),
            ("no terminal", "totp", [], False),
        ]
        # A wrong code: the server's refusal ends the attempt.
        run = login("totp", [("Enter the totp code:", "000000")])
        self.assertEqual(308, run.code, run.output)
        self.assertIn("wrong code", run.server.events)
        for name, mfa, answers, terminal in cases:
            with self.subTest(name):
                run = login(mfa, answers, terminal=terminal)
                self.assertTrue(run.said("Login canceled by user."), run.output)
                self.assertNotIn("code accepted", run.server.events)
                self.assertNotIn("ack 12", run.server.events)
                self.assertLess(run.seconds, 8, run.output)

    def test_stop_while_a_question_is_open(self):
        # Nobody answers; the stop (after 1.5 s) completes the open question and ends the login
        # long before the second-factor wait of 60 s.
        run = login("totp", [], "give-up-ms=1500", "mfa-wait-ms=60000")
        self.assertNotIn("code accepted", run.server.events)
        self.assertLess(run.seconds, 10, run.output)

    def test_qr_registration_needs_the_graphical_interface(self):
        cases = [
            ("a registration text", None, "The phone registration shows a QR code, which needs the graphical "
                                          "interface."),
            # Longer than a QR code holds: the code cannot be shown, and the login still ends
            # as a registration does.
            ("a text too long for a QR code", "x" * 8000, "The registration QR code is too long to show."),
        ]
        for name, text, said in cases:
            with self.subTest(name):
                # Retries are allowed: the registration is never retried.
                run = login("qrcode", (), "tries=3", qr_text=text)
                self.assertEqual(307, run.code, run.output)
                self.assertTrue(run.said(said), run.output)
                self.assertEqual(1, run.server.events.count("sent qr code"), run.server.events)
                self.assertEqual(1, sum(1 for e in run.server.events if e.startswith("connection ")),
                                 run.server.events)
        self.assertFalse(run.said("needs the graphical interface"), run.output)


if __name__ == "__main__":
    harness.skip_unless_sandboxed()
    unittest.main(argv=sys.argv[:1], verbosity=2)
