#!/usr/bin/env bash
# Checks that the sandbox keeps /etc, /var/log and the network private.
set -euo pipefail
sandbox=$1
marker="quilox-sandbox-selftest-$$"
out=$("$sandbox" --net -- bash -c "
  set -e
  echo '127.0.0.9 $marker' >> /etc/hosts
  mv /etc/hosts /etc/hosts.moved && cp /etc/hosts.moved /etc/hosts
  touch /etc/xant/cert/x /var/log/xant/y /tmp/client_agent.pid
  test \"\$QUILOX_SANDBOX\" = 1
  ip -o link show | grep -c ': ' ") || { rc=$?; [ $rc = 77 ] && exit 77; echo "sandbox failed ($rc)"; exit 1; }
if grep -q "$marker" /etc/hosts; then echo "FAIL: /etc/hosts changed outside"; exit 1; fi
if [ -e /etc/hosts.moved ]; then echo "FAIL: rename leaked"; exit 1; fi
if [ -e /etc/xant/cert/x ] || [ -e /var/log/xant/y ]; then echo "FAIL: files leaked"; exit 1; fi
[ "$out" = 1 ] || { echo "FAIL: expected only loopback in the network namespace, got $out links"; exit 1; }
echo "sandbox isolation ok"
