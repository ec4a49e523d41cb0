"""The prax_tunnel_peer process that the tunnel checks talk to, and their closing report."""

import os
import subprocess


class Peer:
    def __init__(self, path):
        # The peer carries its own sanitizer runtime; a preloaded one must not reach it.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def ask(self, *words):
        """Sends one command; returns the answer's code and bytes."""
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().split()
        if len(answer) != 2:
            raise RuntimeError("peer answered %r" % answer)
        return int(answer[0]), bytes.fromhex(answer[1]) if answer[1] != "-" else b""

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait()


class Checks:
    """Counts the checks made and keeps the names of the failed ones."""

    def __init__(self):
        self.checked = 0
        self.failures = []

    def expect(self, case, condition):
        self.checked += 1
        if not condition:
            self.failures.append(case)


def report(peer, checked, failures):
    """Prints the failures and the closing count; returns the exit status."""
    if peer.close() != 0:
        failures.append("peer exit status")
    for f in failures:
        print("FAIL", f)
    failed = len(failures)
    print("%d passed, %d failed" % (max(checked - failed, 0), failed))
    return 1 if failures else 0
