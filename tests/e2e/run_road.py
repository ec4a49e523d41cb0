#!/usr/bin/python3
"""The README's main job: one whole login road, each step printed with its result, then a
one-line summary. Exits 1 when a step fails. Runs as root inside tests/sandbox/sandbox --net.

usage: run_road.py BUILD_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road  # noqa: E402


def main(build):
    programs = road.Programs.from_build(build)
    missing = programs.missing()
    if missing:
        print("run_road: not built: " + ", ".join(missing), file=sys.stderr)
        return 2
    started = time.monotonic()
    failed = []
    trip = road.Road(programs)

    def step(name, action, needs_setup=True):
        """Runs one step; once a setup step has failed, the steps that need it are skipped."""
        if needs_setup and setup_failed():
            print("[skip] %-42s a setup step failed" % name, flush=True)
            return
        began = time.monotonic()
        try:
            detail = action()
            mark = " ok "
        except Exception as failure:  # every failure is the step's result
            detail = str(failure) or type(failure).__name__
            mark = "FAIL"
            failed.append(name)
        print("[%s] %-42s %s (%.1f s)" % (mark, name, detail, time.monotonic() - began), flush=True)

    setup = []

    def setup_step(name, action):
        setup.append(name)
        step(name, action)

    def setup_failed():
        return any(name in failed for name in setup)

    try:
        setup_step("namespaces and links", trip.build_networks)
        setup_step("loopback credentials installed", trip.install_credentials)
        setup_step("virtual token provisioned", trip.make_token)
        setup_step("test gateway and protected network", trip.start_gateway)
        setup_step("management server", trip.start_server)
        setup_step("XANT-C started", trip.start_xant)
        setup_step("quilox-agent started", trip.start_agent)
        setup_step("quilox-client started", trip.start_client)
        setup_step("login", trip.logged_in)
        step("policies reach XANT-C", trip.wait_policies)
        step("host records in /etc/hosts", trip.wait_hosts)
        step("ping through the tunnel", trip.ping_through_tunnel)
        step("TCP transfer through the tunnel", trip.tcp_through_tunnel)
        step("logout", needs_setup=False, action=trip.logout)
        step("host records removed", needs_setup=False, action=trip.wait_hosts_gone)
        step("services stopped", needs_setup=False, action=trip.stop_services)
        step("nothing left behind", needs_setup=False, action=trip.nothing_left)
    finally:
        trip.close()
    step("namespaces removed", needs_setup=False, action=trip.networks_removed)
    seconds = time.monotonic() - started
    if failed:
        print("ROAD FAILED in %.1f s: %s" % (seconds, ", ".join(failed)))
        return 1
    print("ROAD PASSED in %.1f s: login, policies, host records, ping and TCP through the tunnel, logout" % seconds)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("run_road: needs root inside tests/sandbox/sandbox --net", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
