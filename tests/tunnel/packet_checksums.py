#!/usr/bin/python3
"""Checksums after address rewriting and MSS clamping, checked with scapy.

Each packet is built with scapy, changed by prax_tunnel_peer, and its checksums are compared
with the ones scapy computes for the changed packet.

usage: packet_checksums.py PEER
"""

import logging
import sys

logging.getLogger("scapy.runtime").setLevel(logging.ERROR)
from scapy.all import IP, TCP, UDP, ICMP, IPOption_RR, Raw, fragment, defragment  # noqa: E402

from peer_process import Checks, Peer, report  # noqa: E402


def peer_bytes(peer, command, value, packet):
    code, data = peer.ask(command, value, bytes(packet).hex())
    assert code == 0
    return data


def recomputed(raw):
    """The packet as scapy would send it with every checksum computed afresh."""
    p = IP(raw)
    del p[IP].chksum
    if TCP in p:
        del p[TCP].chksum
    if UDP in p:
        del p[UDP].chksum
    return IP(bytes(p))


def mss_of(packet):
    for name, value in packet[TCP].options:
        if name == "MSS":
            return value
    return None


PAYLOAD = b"quilox tunnel checksum test data, odd length!"

PACKETS = {
    "tcp syn": IP(src="10.0.0.1", dst="10.0.0.2") / TCP(sport=40000, dport=443, flags="S",
                                                        options=[("MSS", 1460), ("NOP", None), ("WScale", 7),
                                                                 ("SAckOK", b"")]),
    "tcp syn mss after nop": IP(src="10.0.0.1", dst="10.0.0.2") / TCP(
        sport=40001, dport=22, flags="S", options=[("NOP", None), ("WScale", 2), ("NOP", None), ("MSS", 1400)]),
    "tcp syn-ack small mss": IP(src="10.0.0.2", dst="10.0.0.1") / TCP(sport=443, dport=40000, flags="SA",
                                                                      options=[("MSS", 536)]),
    "tcp data odd length": IP(src="10.0.0.1", dst="10.0.0.2") / TCP(sport=40000, dport=443, flags="PA") / Raw(PAYLOAD),
    "tcp ack with mss-like bytes": IP(src="10.0.0.1", dst="10.0.0.2") / TCP(
        sport=40000, dport=443, flags="A", options=[("MSS", 1460)]),
    "udp": IP(src="10.0.0.1", dst="10.0.0.2") / UDP(sport=5353, dport=53) / Raw(PAYLOAD),
    "icmp": IP(src="10.0.0.1", dst="10.0.0.2") / ICMP() / Raw(PAYLOAD),
    "tcp with ip options": IP(src="10.0.0.1", dst="10.0.0.2", options=[IPOption_RR()]) / TCP(
        sport=1, dport=2, flags="S", options=[("MSS", 1460)]) / Raw(PAYLOAD),
}


def main():
    peer = Peer(sys.argv[1])
    checks = Checks()
    expect = checks.expect

    for name, packet in PACKETS.items():
        raw = bytes(packet)
        for command, value in (("src", "172.16.9.1"), ("dst", "192.168.77.5")):
            out = IP(peer_bytes(peer, command, value, raw))
            fresh = recomputed(bytes(out))
            field = out.src if command == "src" else out.dst
            expect("%s %s: address" % (name, command), field == value)
            expect("%s %s: ip checksum" % (name, command), out.chksum == fresh.chksum)
            if TCP in out:
                expect("%s %s: tcp checksum" % (name, command), out[TCP].chksum == fresh[TCP].chksum)
            if UDP in out:
                expect("%s %s: udp checksum off" % (name, command), out[UDP].chksum == 0)
            if ICMP in out:
                expect("%s %s: icmp untouched" % (name, command), out[ICMP].chksum == IP(raw)[ICMP].chksum)
        for clamp in (1300, 1460, 500):
            out = IP(peer_bytes(peer, "mss", clamp, raw))
            if TCP not in out:
                expect("%s mss: unchanged" % name, bytes(out) == raw)
                continue
            before = mss_of(IP(raw))
            syn = "S" in IP(raw)[TCP].flags
            wanted = min(before, clamp) if (syn and before is not None) else before
            expect("%s mss %d: value" % (name, clamp), mss_of(out) == wanted)
            if wanted == before:
                expect("%s mss %d: unchanged" % (name, clamp), bytes(out) == raw)
            expect("%s mss %d: tcp checksum" % (name, clamp), out[TCP].chksum == recomputed(bytes(out))[TCP].chksum)

    # Fragments: rewrite every fragment's source; after reassembly the TCP checksum is right.
    big = IP(src="10.0.0.1", dst="10.0.0.2", id=77) / TCP(sport=9, dport=10, flags="PA") / Raw(PAYLOAD * 20)
    for new in ("172.16.9.1",):
        pieces = [IP(peer_bytes(peer, "src", new, bytes(f))) for f in fragment(big, fragsize=200)]
        for i, piece in enumerate(pieces):
            expect("fragment %d: ip checksum" % i, piece.chksum == recomputed(bytes(piece)).chksum)
        whole = defragment(pieces)[0]
        whole = IP(bytes(whole))
        expect("reassembled: source", whole.src == new)
        expect("reassembled: tcp checksum", whole[TCP].chksum == recomputed(bytes(whole))[TCP].chksum)

    return report(peer, checks.checked, checks.failures)


if __name__ == "__main__":
    sys.exit(main())
