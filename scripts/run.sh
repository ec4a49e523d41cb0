#!/usr/bin/env bash
# Builds the suite in release form, then runs one whole login road as root: XANT-C, quilox-agent
# and quilox-client on a workstation network namespace, the Python test gateway and management
# server behind a veth, a protected network behind the gateway; login, policies, host records,
# ping and TCP through the tunnel, logout. Everything runs in private mount and network
# namespaces (private /etc, /var/log, /run and /tmp) that end with the road.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh: the login road needs root (network and mount namespaces, iptables, NFQUEUE)" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec tests/sandbox/sandbox --net -- /usr/bin/python3 tests/e2e/run_road.py "$PWD/build"
