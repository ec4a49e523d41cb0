#!/usr/bin/python3
"""Splitting and fragmentation-needed messages checked with scapy.

Packets are built with scapy, handed to the routing peer, and what it writes is read back with
scapy: every piece is checked against the IPv4 fragmentation rules and re-assembled with
scapy's defragment; every ICMP answer is checked field by field and by its checksums.

usage: routing_scapy_check.py PEER
"""

import logging
import socket
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)
from scapy.all import (ICMP, IP, TCP, UDP, Ether, IPOption_LSRR, IPOption_Router_Alert,  # noqa: E402
                       IPOption_RR, IPOption_Security, Raw, defragment)

from peer_process import Checks, Peer, report  # noqa: E402

MAC_A = "02:00:00:00:00:0a"
MAC_B = "02:00:00:00:00:0b"


def frame(packet):
    return Ether(dst=MAC_B, src=MAC_A) / packet


def ip_checksum_ok(ip):
    fresh = IP(bytes(ip))
    del fresh.chksum
    return IP(bytes(fresh)).chksum == ip.chksum


PAYLOAD = bytes(range(256)) * 6


def packets():
    yield "udp 1,400", IP(src="10.1.2.3", dst="10.9.8.7", id=4001) / UDP(sport=4000, dport=53) / Raw(PAYLOAD[:1372])
    yield "tcp 1,500", IP(src="10.1.2.3", dst="10.9.8.7", id=4002) / TCP(sport=1, dport=2, flags="PA") / Raw(
        PAYLOAD[:1460])
    yield "icmp odd length", IP(src="10.1.2.3", dst="10.9.8.7", id=4003) / ICMP() / Raw(PAYLOAD[:999])
    yield "router alert and record route", IP(
        src="10.1.2.3", dst="10.9.8.7", id=4004,
        options=[IPOption_Router_Alert(), IPOption_RR(routers=["0.0.0.0"] * 3)]) / UDP(sport=7, dport=9) / Raw(
        PAYLOAD[:1200])
    yield "loose source route and security", IP(
        src="10.1.2.3", dst="10.9.8.7", id=4005,
        options=[IPOption_LSRR(routers=["192.0.2.1", "192.0.2.2"]), IPOption_Security()]) / TCP(
        sport=5, dport=6) / Raw(PAYLOAD[:1100])


def copied_options(ip):
    return [bytes(o) for o in ip.options if o.copy_flag and o.option != 0]


def real_options(ip):
    """Every option but end-of-list and no-operation padding."""
    return [bytes(o) for o in ip.options if o.option not in (0, 1)]


def frames_of(data):
    """Splits joined frames by their IP total lengths."""
    frames = []
    while len(data) >= 18:
        size = 14 + int.from_bytes(data[16:18], "big")
        frames.append(Ether(data[:size]))
        data = data[size:]
    return frames, data


def check_split(peer, name, packet, mtu, expect):
    raw = bytes(frame(packet))
    result, data = peer.ask("frag", mtu, raw.hex())
    original = IP(bytes(packet))
    header = original.ihl * 4
    later_header = 20 + len(b"".join(copied_options(original)))
    later_header += (-later_header) % 4
    first_data = (mtu - header) // 8 * 8
    if mtu >= len(bytes(packet)):
        wanted = 1
    elif mtu < 200 or first_data <= 179:
        wanted = -1
    else:
        rest = len(bytes(packet)) - header - first_data
        later_data = (mtu - later_header) // 8 * 8
        wanted = 1 + -(-rest // later_data)
    expect("%s @%d: result %d (wanted %d)" % (name, mtu, result, wanted), result == wanted)
    if result < 1:
        expect("%s @%d: nothing written" % (name, mtu), data == b"")
        return
    frames, rest = frames_of(data)
    expect("%s @%d: %d frames" % (name, mtu, result), len(frames) == result and rest == b"")
    expect("%s @%d: link headers" % (name, mtu), all(f.src == MAC_A and f.dst == MAC_B for f in frames))
    pieces = [f[IP] for f in frames]
    if result == 1:
        expect("%s @%d: whole" % (name, mtu), bytes(frames[0]) == raw)
        return
    for i, p in enumerate(pieces):
        tag = "%s @%d piece %d" % (name, mtu, i)
        expect(tag + ": fits", p.len <= mtu and len(bytes(p)) == p.len)
        expect(tag + ": checksum", ip_checksum_ok(p))
        expect(tag + ": offset", p.frag == 0 or p.frag * 8 >= 180)
        expect(tag + ": more fragments", ("MF" in p.flags) == (i + 1 < len(pieces)))
        expect(tag + ": addresses", (p.src, p.dst, p.id, p.proto) == (original.src, original.dst, original.id,
                                                                      original.proto))
        if i == 0:
            expect(tag + ": whole header", bytes(p)[20:header] == bytes(original)[20:header])
        else:
            expect(tag + ": copied options only", real_options(p) == copied_options(original))
            expect(tag + ": header length", p.ihl * 4 == later_header)
    whole = defragment(pieces)
    expect("%s @%d: one re-assembled packet" % (name, mtu), len(whole) == 1)
    if len(whole) == 1:
        back = IP(bytes(whole[0]))
        expect("%s @%d: re-assembled data" % (name, mtu), bytes(back.payload) == bytes(original.payload))
        expect("%s @%d: re-assembled header" % (name, mtu),
               (back.src, back.dst, back.id, back.proto, bytes(back)[20:header]) ==
               (original.src, original.dst, original.id, original.proto, bytes(original)[20:header]))
        expect("%s @%d: re-assembled length" % (name, mtu), back.len == original.len)


def check_too_big(peer, expect):
    cases = [
        ("plain tcp", IP(src="10.1.2.3", dst="10.9.8.7") / TCP(sport=4444, dport=443) / Raw(PAYLOAD[:1357]),
         "10.0.0.1", "10.0.0.2", 1396),
        ("to the big packet's source", IP(src="10.1.2.3", dst="10.9.8.7") / UDP(sport=53, dport=5353) / Raw(
            PAYLOAD[:1369]), "10.0.0.1", "0.0.0.0", 1500),
        ("big packet with options", IP(src="10.1.2.3", dst="10.9.8.7", options=[IPOption_Router_Alert()]) / TCP(
            sport=4444, dport=443) / Raw(PAYLOAD[:1300]), "10.0.0.1", "10.0.0.2", 1280),
    ]
    for name, packet, source, destination, mtu in cases:
        raw = bytes(frame(packet))
        code, out = peer.ask("toobig", source, destination, mtu, raw.hex())
        if code != 0:
            expect(name + ": answered", False)
            continue
        f = Ether(out)
        big = bytes(IP(bytes(packet)))
        quote = IP(big).ihl * 4 + 8
        expect(name + ": frame size", len(out) == 14 + 20 + 8 + quote)
        if quote == 28:
            expect(name + ": 70 bytes", len(out) == 70)
        expect(name + ": hardware addresses exchanged", f.src == MAC_B and f.dst == MAC_A and f.type == 0x0800)
        ip = f[IP]
        expect(name + ": ip header", (ip.version, ip.ihl, ip.tos, ip.len, ip.id, int(ip.flags), ip.frag, ip.ttl,
                                      ip.proto) == (4, 5, 0, 28 + quote, 0, 0, 0, 128, 1))
        expect(name + ": ip checksum", ip_checksum_ok(ip))
        wanted_dst = destination if destination != "0.0.0.0" else IP(big).src
        expect(name + ": addresses", (ip.src, ip.dst) == (source, wanted_dst))
        icmp = ip[ICMP]
        expect(name + ": type and code", (icmp.type, icmp.code) == (3, 4))
        expect(name + ": announced mtu", icmp.nexthopmtu == mtu)
        icmp_bytes = bytes(ip)[20:]
        fresh = ICMP(icmp_bytes)
        del fresh.chksum
        expect(name + ": icmp checksum", ICMP(bytes(fresh)).chksum == icmp.chksum)
        expect(name + ": quoted header", icmp_bytes[8:] == big[:quote])
        expect(name + ": read back", read(peer, out) == (mtu, IP(big).dst))


def read(peer, raw):
    mtu, dst = peer.ask("read", raw.hex())
    return mtu, socket.inet_ntoa(dst)


def check_read(peer, expect):
    quoted = bytes(IP(src="10.1.2.3", dst="198.51.100.4") / UDP(sport=1, dport=2))[:28]
    cases = [
        ("router's message", IP(src="192.0.2.1", dst="10.1.2.3") / ICMP(type=3, code=4, nexthopmtu=1400) / Raw(
            quoted), (1400, "198.51.100.4")),
        ("message with ip options", IP(src="192.0.2.1", dst="10.1.2.3", options=[IPOption_Router_Alert()]) / ICMP(
            type=3, code=4, nexthopmtu=576) / Raw(quoted), (576, "198.51.100.4")),
        ("port unreachable", IP(src="192.0.2.1", dst="10.1.2.3") / ICMP(type=3, code=3) / Raw(quoted),
         (0xFFFFFFFF, "255.255.255.255")),
        ("quote cut short", IP(src="192.0.2.1", dst="10.1.2.3") / ICMP(type=3, code=4, nexthopmtu=1300) / Raw(
            quoted[:12]), (1300, "255.255.255.255")),
    ]
    for name, packet, wanted in cases:
        expect("read " + name, read(peer, bytes(frame(packet))) == wanted)


def main():
    peer = Peer(sys.argv[1])
    checks = Checks()
    expect = checks.expect

    for name, packet in packets():
        for mtu in (1500, 1280, 576, 300, 199, 200, 201, 202, 203, 204, 220, 224):
            check_split(peer, name, packet, mtu, expect)

    # The sizes the service's own table names.
    _, data = peer.ask("frag", 576, bytes(frame(next(packets())[1])).hex())
    expect("1,400 bytes at 576: 572, 572, 296", [f[IP].len for f in frames_of(data)[0]] == [572, 572, 296])

    check_too_big(peer, expect)
    check_read(peer, expect)

    return report(peer, checks.checked, checks.failures)


if __name__ == "__main__":
    sys.exit(main())
