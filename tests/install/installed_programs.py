"""The suite as `cmake --install` leaves it: installed into a staging prefix, the build and
source trees then hidden under empty mounts, each program run from its installed place with no
LD_LIBRARY_PATH, as a user would run it: status, standard output and error, files left.

Writes /etc/xant and binds port 2010: runs only inside the sandbox (QUILOX_SANDBOX=1).

usage: installed_programs.py CMAKE BUILD_FOLDER SOURCE_FOLDER LIBRARY_FOLDER

LIBRARY_FOLDER is where the libraries go, relative to the prefix (lib/quilox).
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from road import port_open, wait_for  # noqa: E402

CMAKE, BUILD, SOURCE, LIBDIR = sys.argv[1:5]
del sys.argv[1:5]
NOBODY = 65534
PREFIX = None  # set in main()
# The programs carry their own sanitizer runtime, and must find their libraries alone.
ENV = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "LD_LIBRARY_PATH")}
PROGRAMS = {"quilox-client": "bin", "credwright": "bin", "XANT-C": "sbin", "quilox-agent": "sbin"}
LIBRARIES = ("libcrlib.so", "libquilox_proto.so")


def installed(name):
    return os.path.join(PREFIX, PROGRAMS.get(name, "sbin"), name)


def run(argv, uid=None, **kwargs):
    if uid is not None:
        argv = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] + argv
    return subprocess.run(argv, capture_output=True, text=True, env=ENV, timeout=120, cwd="/", **kwargs)


def red(text):
    return "\033[31mError: " + text + "\n\033[0m"


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


class Layout(unittest.TestCase):
    def test_programs_libraries_and_the_script_are_installed(self):
        for name in list(PROGRAMS) + ["make-credentials.sh"]:
            with self.subTest(name):
                mode = os.stat(installed(name)).st_mode
                self.assertTrue(stat.S_ISREG(mode) and mode & 0o111)
        for library in LIBRARIES:
            with self.subTest(library):
                self.assertTrue(os.path.isfile(os.path.join(PREFIX, LIBDIR, library)))

    def test_programs_find_their_libraries_relative_to_themselves(self):
        for name in PROGRAMS:
            with self.subTest(name):
                dynamic = run(["readelf", "-d", installed(name)]).stdout
                paths = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines()
                         if "(RUNPATH)" in line or "(RPATH)" in line]
                self.assertEqual(["$ORIGIN/../" + LIBDIR], paths)
                ldd = run(["ldd", installed(name)]).stdout
                self.assertNotIn("not found", ldd)
                for line in ldd.splitlines():
                    name, _, found = line.strip().partition(" => ")
                    if name in LIBRARIES:
                        found = os.path.normpath(found.split(" (")[0])
                        self.assertEqual(os.path.join(PREFIX, LIBDIR, name), found)


class CommandLines(unittest.TestCase):
    """Each program's answer to its command line, from its installed place."""

    def test_help_and_usage(self):
        cases = [
            ("quilox-client", ["--help"], 0, "usage: quilox-client OPTIONS", ""),
            ("quilox-client", ["--nologo", "--list-tokens"], 0, None, "No tokens are available.\n"),
            ("quilox-agent", ["--help"], 0, "Usage: quilox-agent [--help]", ""),
            ("XANT-C", [], 0, "", ""),
            ("XANT-C", ["--help"], 0, "Usage: XANT-C -r [-drv]", ""),
            ("XANT-C", ["-x"], 2, "", "Unknown Switch Usage\n"),
            ("credwright", ["help"], 0, "[generate]    [--bits] [--ca-cn] [--ca-name]\n", ""),
        ]
        for name, args, status, out, err in cases:
            with self.subTest(name=name, args=args):
                result = run([installed(name)] + args)
                self.assertEqual(status, result.returncode, result.stderr)
                if out == "":
                    self.assertEqual("", result.stdout)
                elif out is not None:
                    self.assertIn(out, result.stdout)
                self.assertEqual(err, result.stderr)

    def test_credwright_fails_with_a_non_zero_status_and_leaves_no_file(self):
        work = tempfile.mkdtemp(dir="/tmp")
        os.chmod(work, 0o755)
        out = os.path.join(work, "out")
        cases = [
            ([], None, "Invalid argument num."),
            (["make"], None, "Unknown command 'make'."),
            (["--help"], None, "Unknown command '--help'."),
            (["generate", "--out", out, "--n", "1", "--bits", "1024"], None, "Key size must be >= 2048."),
            (["generate", "--out", out, "--n", "1"], NOBODY,
             "Failed to create '%s' directory: Permission denied" % out),
        ]
        for args, uid, message in cases:
            with self.subTest(args=args, uid=uid):
                result = run([installed("credwright")] + args, uid=uid)
                self.assertEqual(1, result.returncode)
                self.assertEqual(red(message), result.stderr)
                self.assertEqual([], os.listdir(work))


class Running(unittest.TestCase):
    """The installed script makes the credentials; the installed services start and stop."""

    def test_make_credentials_uses_the_credwright_installed_with_it(self):
        result = run([installed("make-credentials.sh"), "--days", "30"])
        self.assertEqual(0, result.returncode, result.stderr)
        ca = read("/etc/xant/ca.crt")
        for path in ("/etc/xant/client_send.key", "/etc/xant/prax_send.crt", "/etc/xant/cert/prax_receive.key",
                     "/etc/xant/cert/client_agent_receive.crt"):
            self.assertTrue(os.path.isfile(path), path)
        # A refused key size fails the script and installs nothing.
        result = run([installed("make-credentials.sh"), "--bits", "1024"])
        self.assertEqual(1, result.returncode)
        self.assertIn("Error: Key size must be >= 2048.", result.stderr)
        self.assertIn("make-credentials: credwright failed; nothing was installed", result.stderr)
        self.assertEqual(ca, read("/etc/xant/ca.crt"))

    def start_and_stop(self, argv, port, stop_signal):
        with tempfile.TemporaryFile("w+") as console:
            process = subprocess.Popen(argv, stdout=console, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                       env=ENV, cwd="/")
            try:
                wait_for(lambda: process.poll() is not None or port_open(port), 30, argv[0] + " to serve")
                self.assertIsNone(process.poll(), "%s ended before it served" % argv[0])
                process.send_signal(stop_signal)
                self.assertEqual(0, process.wait(timeout=60))
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                console.seek(0)
                text = console.read()
        return text

    def test_the_services_start_from_their_installed_place_and_stop(self):
        if not os.path.exists("/etc/xant/ca.crt"):
            run([installed("make-credentials.sh"), "--days", "30"], check=True)
        with self.subTest("quilox-agent"):
            console = self.start_and_stop([installed("quilox-agent")], 2010, signal.SIGTERM)
            self.assertIn("Press 'Ctrl + C' to terminate . . .", console)
        with self.subTest("XANT-C"):
            console = self.start_and_stop([installed("XANT-C"), "-r"], 1999, signal.SIGINT)
            self.assertIn("Program terminated successfully.", console)


def hide(folder):
    """An empty mount over the folder, in this private mount namespace."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "quilox-hidden", folder], check=True)


def main():
    global PREFIX
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: writes /etc/xant; runs only inside the sandbox")
        return 77
    PREFIX = tempfile.mkdtemp(prefix="quilox-stage-", dir="/tmp")
    os.chmod(PREFIX, 0o755)
    install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", PREFIX], capture_output=True, text=True)
    if install.returncode != 0:
        print(install.stdout + install.stderr, file=sys.stderr)
        return 1
    os.chdir("/")
    for folder in sorted({os.path.realpath(BUILD), os.path.realpath(SOURCE)}, reverse=True):
        hide(folder)
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
