#!/usr/bin/python3
"""Checks the IPv4 utilities against Python's ipaddress module on random inputs.

usage: check_ipaddress.py TOOL [COUNT] [SEED]
"""
import ipaddress
import random
import os
import subprocess
import sys

tool = sys.argv[1]
# The tool carries its own sanitizer runtime; a preloaded one would clash.
tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.SystemRandom().randrange(1 << 32)
rng = random.Random(seed)


def swap(v):
    return int.from_bytes(v.to_bytes(4, "big"), "little")


def net(prefix):
    return ipaddress.IPv4Network("0.0.0.0/%d" % prefix)


def rand_addr():
    return ipaddress.IPv4Address(rng.getrandbits(32))


PRIVATE = [ipaddress.IPv4Network(n) for n in ("10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16")]
RESERVED = ipaddress.IPv4Network("10.220.0.0/14")


def numeric_valid(a, reject_zero_first):
    # Plausibility rules for a usable address: no .255, not 10.220/14, below 224/4,
    # not loopback, optionally no zero first octet.
    o = a.packed
    if o[3] == 255 or a in RESERVED or int(a) >= int(ipaddress.IPv4Address("224.0.0.0")):
        return False
    if o[0] == 127:
        return False
    if reject_zero_first and o[0] == 0:
        return False
    return True


def text_valid(a):
    o = a.packed
    return 1 <= o[0] <= 255 and 1 <= o[3] <= 254


cases = []  # (command line, expected answer)
for _ in range(count):
    a = rand_addr()
    p = rng.randrange(0, 33)
    n = ipaddress.IPv4Network("%s/%d" % (a, p), strict=False)
    mask = n.netmask
    cases.append(("toip %s" % a, "%d %d" % (int(a), swap(int(a)))))
    cases.append(("tostr %d" % int(a), "%s %s" % (a, ipaddress.IPv4Address(swap(int(a))))))
    cases.append(("hex %08X" % swap(int(a)), str(a)))
    cases.append(("cidr %d" % p, str(net(p).netmask)))
    cases.append(("tomask %d" % p, str(swap(int(net(p).netmask)))))
    cases.append(("m2c %s" % mask, str(p)))
    cases.append(("hosts %s" % mask, str(n.num_addresses - 2 if p < 31 else 0)))
    cases.append(("first %s %s" % (a, mask), str(n.network_address)))
    cases.append(("last %s %s" % (a, mask), str(n.broadcast_address)))

    # Range and containment, on Host values.
    b = ipaddress.IPv4Address(int(n.network_address) + rng.randrange(n.num_addresses)) if rng.random() < 0.7 else rand_addr()
    inside = n.network_address < b < n.broadcast_address
    cases.append(("inrange %d %d %d" % (int(b), int(a), int(mask)), str(int(inside))))
    p2 = rng.randrange(0, 33)
    n2 = ipaddress.IPv4Network("%s/%d" % (b, p2), strict=False)
    cases.append(("contains %d %d %d %d" % (int(a), int(mask), int(b), int(n2.netmask)),
                  str(int(n2.subnet_of(n)))))

    # Plausibility checks.
    cases.append(("validtext %s" % a, str(int(text_valid(a)))))
    cases.append(("private %s" % a, str(int(any(a in x for x in PRIVATE)))))
    netaddr = n.network_address
    subnet_ok = (numeric_valid(netaddr, True) and not (netaddr.packed[3] == 0 and p == 32))
    cases.append(("subnet %s %d" % (netaddr, p), str(int(subnet_ok))))
    if p > 0 and int(a) != int(netaddr):
        cases.append(("subnet %s %d" % (a, p), "0"))
    nic_ok = text_valid(a) and n.network_address < a < n.broadcast_address
    cases.append(("nic %s %d" % (a, p), str(int(nic_ok))))

# Malformed texts answered with 0 by toip.
for bad in ("1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.-1", "a.b.c.d.e"):
    cases.append(("toip %s" % bad, "0 0"))

stdin = "".join(c + "\n" for c, _ in cases)
out = subprocess.run([tool], input=stdin, capture_output=True, text=True, check=True, env=tool_env).stdout
answers = out.split("\n")[:-1]
if len(answers) != len(cases):
    print("FAIL: %d answers for %d cases" % (len(answers), len(cases)))
    sys.exit(1)
failures = [(c, e, g) for (c, e), g in zip(cases, answers) if e != g]
for c, e, g in failures[:20]:
    print("FAIL: %s: expected %r, got %r" % (c, e, g))
print("seed %d: %d cases, %d failures" % (seed, len(cases), len(failures)))
sys.exit(1 if failures else 0)
