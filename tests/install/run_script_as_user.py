"""scripts/run.sh started by a user without root: it says at once that it needs root, and
builds nothing (a stand-in cmake first on PATH records any call).

Runs inside the sandbox (its private /tmp holds the stand-in), as root, which it needs to
become another user.

usage: run_script_as_user.py SOURCE_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1]
del sys.argv[1]
NOBODY = 65534
MESSAGE = "run.sh: the login road needs root (network and mount namespaces, iptables, NFQUEUE)\n"


class RunScript(unittest.TestCase):
    def test_a_user_without_root_is_told_before_anything_is_built(self):
        tools = tempfile.mkdtemp(dir="/tmp")
        os.chmod(tools, 0o777)
        calls = os.path.join(tools, "calls")
        with open(os.path.join(tools, "cmake"), "w") as cmake:
            cmake.write("#!/bin/sh\necho \"cmake $*\" >> %s\n" % calls)
        os.chmod(os.path.join(tools, "cmake"), 0o755)
        env = {"PATH": tools + ":/usr/bin:/bin", "HOME": tools}
        run = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                              "bash", os.path.join(SOURCE, "scripts/run.sh")],
                             capture_output=True, text=True, env=env, cwd=tools, timeout=60)
        self.assertEqual(1, run.returncode)
        self.assertEqual(MESSAGE, run.stderr)
        self.assertEqual("", run.stdout)
        self.assertFalse(os.path.exists(calls), "run.sh called cmake")


if __name__ == "__main__":
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: runs only inside the sandbox")
        sys.exit(77)
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
