"""The README's section "Deploying on a workstation", run as it stands: every command block of
the section in order, as root, on the road's networks, with the road's test gateway and
management server standing in for the organisation's and a virtual token in the user's home.

Each block runs with bash; the blocks that start `XANT-C`, `quilox-agent` and `quilox-client`
start them in the background (the client gets the PIN on its standard input, as a user types
it) and the test waits until each serves; a block that stops a program is followed by the wait
for it to end with status 0. Between the start and the stop the test checks what the road
checks: the login, the policies in `XANT-C`, the host records, a ping through the tunnel.

Runs inside tests/sandbox/sandbox --net, in a process namespace of its own (so the section's
pkill reaches only these programs), with an empty /usr/local for the install.

usage: readme_deployment.py README BUILD_FOLDER
"""
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import road  # noqa: E402

SECTION = "## Deploying on a workstation"
# The programs the section starts, with what tells that each one serves.
STARTED = {
    "XANT-C": lambda p: "Press 'Ctrl + C'" in p.console() and road.port_open(1999),
    "quilox-agent": lambda p: road.port_open(2010),
    "quilox-client": lambda p: road.port_open(2020),
}
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def section_blocks(readme):
    """The section's code blocks (lines indented by four blanks after a blank line), in order."""
    with open(readme) as f:
        text = f.read()
    start = text.index(SECTION + "\n")
    end = text.find("\n## ", start + len(SECTION))
    lines = text[start:end if end >= 0 else len(text)].splitlines()
    blocks, current, previous_blank = [], None, True
    for line in lines:
        if line.startswith("    ") and (current is not None or previous_blank):
            current = (current or []) + [line[4:]]
        else:
            if current:
                blocks.append("\n".join(current) + "\n")
            current = None
        previous_blank = line.strip() == ""
    if current:
        blocks.append("\n".join(current) + "\n")
    return blocks


def single_command(block):
    """The words of a block of one line, else an empty list."""
    lines = [line for line in block.splitlines() if line.strip()]
    return shlex.split(lines[0]) if len(lines) == 1 else []


def started_program(block):
    """The program a block starts in the foreground, or None."""
    words = single_command(block)
    if not words or words[0] not in STARTED:
        return None
    # Without these the program answers and ends: the block is then an ordinary command.
    runs = {
        "XANT-C": words[1:2] == ["-r"],
        "quilox-agent": len(words) == 1,
        "quilox-client": not {"--help", "-h", "--version", "-v", "--list-tokens", "-l", "--register-token", "-r",
                              "--unregister-token", "-u"} & set(words[1:]),
    }
    return words[0] if runs[words[0]] else None


def stopped_program(block):
    """The program a block stops with pkill, or None."""
    words = single_command(block)
    if words[:1] == ["pkill"] and words[-1] in STARTED:
        return words[-1]
    return None


class Deployment:
    def __init__(self, readme, build):
        self.blocks = section_blocks(readme)
        self.programs = road.Programs.from_build(build)
        self.trip = road.Road(self.programs)
        self.home = tempfile.mkdtemp(prefix="quilox-home-")
        self.checkout = tempfile.mkdtemp(prefix="quilox-checkout-")
        os.symlink(os.path.abspath(build), os.path.join(self.checkout, "build"))
        self.env = dict(road.ENV, PATH=PATH, HOME=self.home)
        self.running = {}
        self.log = []

    def prepare(self):
        """What the organisation provides: its networks, servers and the user's token."""
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "quilox-usr-local", "/usr/local"], check=True)
        self.trip.build_networks()
        self.trip.start_gateway()
        self.trip.start_server()
        road.sh(self.programs.provision, os.path.join(self.home, "me.usf"), road.PIN,
                "zone-key=" + road.ZONE_KEY.hex(), "user-id=%d" % road.USER_ID, "server-ips=" + road.SERVER,
                "prax-port=%d" % road.TUNNEL_PORT, "name=road token")

    def run_block(self, block):
        started = started_program(block)
        if started:
            return self.start(started, block)
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], capture_output=True, text=True,
                                env=self.env, cwd=self.checkout, timeout=240)
        self.log.append("$ " + block + result.stdout + result.stderr)
        if result.returncode != 0:
            raise road.RoadError("the block\n%s ended with %d: %s" % (block, result.returncode,
                                                                  (result.stderr or result.stdout)[-2000:]))
        stopped = stopped_program(block)
        if stopped:
            self.wait_end(stopped)
        return result.stdout

    def start(self, name, block):
        console = tempfile.NamedTemporaryFile("w+", prefix=name + "-", suffix=".txt", delete=False)
        process = subprocess.Popen(["bash", "-c", "exec " + block], stdin=subprocess.PIPE, stdout=console,
                                   stderr=subprocess.STDOUT, env=self.env, cwd=self.checkout, text=True)
        program = Started(name, process, console)
        self.running[name] = program
        if name == "quilox-client":
            process.stdin.write(road.PIN + "\n")
            process.stdin.flush()
        road.wait_for(lambda: not program.alive() or STARTED[name](program), 30, name + " to serve")
        if not program.alive():
            raise road.RoadError("%s ended with %d: %s" % (name, process.returncode, program.console()[-2000:]))
        if name == "quilox-client":
            self.logged_in()
        return ""

    def logged_in(self):
        """The road's checks between the start and the stop."""
        self.trip.client = self.running["quilox-client"]
        self.trip.logged_in()
        self.trip.client = None
        self.trip.wait_policies()
        self.trip.wait_hosts()
        road.wait_for(lambda: "Status:" in road.read_text("/var/log/xant/xant_status.log"), 30,
                      "a status line of XANT-C")
        self.trip.ping_through_tunnel()

    def wait_end(self, name):
        program = self.running.pop(name)
        try:
            status = program.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise road.RoadError("%s did not end" % name)
        if status != 0:
            raise road.RoadError("%s ended with %d: %s" % (name, status, program.console()[-2000:]))

    def close(self):
        for program in self.running.values():
            if program.alive():
                program.process.kill()
            program.process.wait()
        self.running = {}
        self.trip.close()


class Started:
    """A program started by a block, its console in a file (the road's Program interface)."""

    def __init__(self, name, process, console):
        self.name, self.process, self.console_file = name, process, console
        self.pid = process.pid

    def alive(self):
        return self.process.poll() is None

    def console(self):
        self.console_file.flush()
        return road.read_text(self.console_file.name)


def check(deployment):
    """Runs the section; returns the failures."""
    blocks = deployment.blocks
    failures = []
    starts = [started_program(b) for b in blocks if started_program(b)]
    stops = [stopped_program(b) for b in blocks if stopped_program(b)]
    if starts != ["XANT-C", "quilox-agent", "quilox-client"]:
        failures.append("the section starts %s, not XANT-C, quilox-agent, quilox-client in that order" % starts)
    if stops != list(reversed(starts)):
        failures.append("the section stops %s, not the started programs in the reverse order" % stops)
    if failures:
        return failures
    deployment.prepare()
    outputs = [deployment.run_block(block) for block in blocks]
    if deployment.running:
        failures.append("still running after the section: %s" % sorted(deployment.running))
    with open(road.TEMPLATE) as f:
        if f.read() != road.TEMPLATE_TEXT:
            failures.append("the section's netfilter.template is not the road's")
    listing = [out for block, out in zip(blocks, outputs) if "--list-tokens" in block]
    if not listing or "1: road token" not in listing[0] or "1: zone 1" not in listing[0]:
        failures.append("the token list does not show the road's token and zone: %s" % listing)
    watched = "".join(out for block, out in zip(blocks, outputs) if "iptables -S" in block)
    for seen in ("-j NFQUEUE --queue-num 0", "Status:", "Receive apply policies message.",
                 "intranet.road.example"):
        if seen not in watched:
            failures.append("the watch commands do not show %r" % seen)
    left = deployment.trip.leftovers()
    if left:
        failures.append("left behind: %s" % left)
    return failures


def main(readme, build):
    deployment = Deployment(readme, build)
    try:
        failures = check(deployment)
    except Exception as failure:  # every failure is the test's result
        failures = ["%s: %s" % (type(failure).__name__, failure)]
    finally:
        deployment.close()
    for entry in deployment.log:
        print(entry)
    for failure in failures:
        print("FAIL: " + failure)
    print("%d blocks of the section run" % len(deployment.blocks) if not failures else "DEPLOYMENT FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: needs root inside tests/sandbox/sandbox --net")
        sys.exit(77)
    if os.environ.get("QUILOX_PROCESS_NAMESPACE") != "1":
        os.environ["QUILOX_PROCESS_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--pid", "--fork", "--mount-proc", sys.executable] + sys.argv)
    sys.exit(main(sys.argv[1], sys.argv[2]))
