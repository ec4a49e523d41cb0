#!/usr/bin/env bash
# Makes the whole set of mutual-TLS credentials of the three loopback gRPC links with
# credwright and installs them where the programs read them:
#
#   /etc/xant/ca.crt                                  the CA every link trusts
#   /etc/xant/client_send.{key,crt}                   client -> agent, agent -> client
#   /etc/xant/client_receive.{key,crt}                the client's own server
#   /etc/xant/prax_send.{key,crt}                     client -> tunnel service
#   /etc/xant/cert/client_agent_receive.{key,crt}     the agent's server
#   /etc/xant/cert/prax_receive.{key,crt}             the tunnel service's server
#
# Each certificate's common name is its file name without the extension; the servers
# admit by default only the callers' names (client_send, prax_send). Keys are 0600.
#
# The CA's private key is needed only to sign this set: it never leaves the private
# temporary folder where the set is made and is destroyed with it. No program needs it
# at run time; to renew or replace any credential, run the script again: it makes and
# installs a new, complete set under a new CA.
#
#   make-credentials.sh [--credwright PATH] [--days N] [--bits N]
set -euo pipefail

# Installed, the script finds the credwright installed with it; else the one on PATH.
credwright=$(dirname "$0")/../bin/credwright
[ -x "$credwright" ] || credwright=credwright
days=3650
bits=2048
usage() {
  echo "usage: make-credentials.sh [--credwright PATH] [--days N] [--bits N]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --credwright) [ $# -ge 2 ] || usage; credwright=$2; shift 2 ;;
    --days) [ $# -ge 2 ] || usage; days=$2; shift 2 ;;
    --bits) [ $# -ge 2 ] || usage; bits=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$days" in ''|*[!0-9]*) echo "make-credentials: --days needs a number" >&2; exit 2 ;; esac
case "$bits" in ''|*[!0-9]*) echo "make-credentials: --bits needs a number" >&2; exit 2 ;; esac
command -v "$credwright" >/dev/null || { echo "make-credentials: credwright not found: $credwright" >&2; exit 1; }

configs=/etc/xant
receive_dir=/etc/xant/cert
in_configs=(client_send client_receive prax_send)
in_receive_dir=(client_agent_receive prax_receive)
names=$(IFS=,; echo "${in_configs[*]},${in_receive_dir[*]}")

umask 077
work=$(mktemp -d)
trap 'shred -u "$work"/*.key 2>/dev/null || true; rm -rf "$work"' EXIT

if ! "$credwright" generate --out "$work" --ca-cn quilox-loopback-ca --ca-name ca \
  --n 5 --cn "$names" --name "$names" --bits "$bits" --days "$days" >"$work/log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$work/log" >&2
  echo "make-credentials: credwright failed; nothing was installed" >&2
  exit 1
fi

# Installs one file through a temporary name in the target folder, then renames it.
put() {
  local source=$1 target=$2 mode=$3
  install -m "$mode" "$source" "$target.new.$$"
  mv -f "$target.new.$$" "$target"
}

mkdir -p -m 0755 "$configs" "$receive_dir"
put "$work/ca.crt" "$configs/ca.crt" 0644
for name in "${in_configs[@]}"; do
  put "$work/$name.key" "$configs/$name.key" 0600
  put "$work/$name.crt" "$configs/$name.crt" 0644
done
for name in "${in_receive_dir[@]}"; do
  put "$work/$name.key" "$receive_dir/$name.key" 0600
  put "$work/$name.crt" "$receive_dir/$name.crt" 0644
done

echo "Credentials installed in $configs and $receive_dir."
