#!/usr/bin/python3
"""A test gateway of the tunnel, on the reference codec of the datagram format.

Runs in the gateway's network namespace. Datagrams from the client on the tunnel port are
checked (outer source, SPI, ICV, padding, sequence number fresh, inner header sound and
addressed from the client to the protected network) and their inner packets written to a TUN
device, so the namespace's own stack answers them; what the stack sends back to the client
(routed into the TUN by a source rule) is sealed under the gateway's SPI and sent to the
client's tunnel port. A capture on the link counts what crosses it in the clear.

Compression follows each association's flag, as the policy gives it ("in_compression" for
the client's datagrams, "out_compression" for the gateway's; both off by default): an inner
packet of at least 200 bytes goes compressed (LZO1X-1) when that makes it shorter, else as it
is with header bytes 1-2 zero. The client's datagrams are held to the same rule: a compressed
one under a flag that is off, below 200 bytes or not shorter than it announces, and a plain
one of at least 200 bytes that would have shrunk, are refused.

Commands on standard input, one a line, each answered by one JSON line; "last" is the last
datagram that carried UDP:
  reset                 forgets the client's sequence numbers (a new login starts them again)
  stats                 the counters
  replay                sends the last datagram again
  damage                sends the last datagram again with one bit of its body flipped
  resend N              sends its inner packet again under sequence number N
  unknown               sends its inner packet under an SPI the client does not have
  rebind PORT           sends and receives from now on on local port PORT (the old socket
                        still receives)
  client-port PORT      the client's datagrams come from, and the gateway's go to, PORT
                        (the client's tunnel port, by default the gateway's own)
  inner HEX             seals the inner packet HEX and sends it; answers its sequence number

usage: tunnel_gateway.py CONFIG_JSON
"""
import fcntl
import ipaddress
import json
import os
import socket
import struct
import sys
import threading

# Payload of the client's route probe: eight bytes repeated 188 times.
ROUTE_PROBE = bytes.fromhex("4741683275549646") * 188

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tunnel"))
import tunnel_reference as ref  # noqa: E402

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
ETH_P_ALL = 0x0003


def open_tun(name):
    fd = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    return fd


def inner_sound(packet):
    """Version 4, header length 20, total length matching, header checksum correct."""
    if len(packet) < 20 or packet[0] != 0x45:
        return False
    total, = struct.unpack("!H", packet[2:4])
    return total == len(packet) and ref.ip_checksum(packet[:20]) == 0


class Gateway:
    def __init__(self, config):
        self.config = config
        self.client = config["client"]
        self.port = config["port"]
        self.network = ipaddress.ip_network(config["protected"])
        key = lambda text: bytes.fromhex(text).ljust(64, b"\0")
        # Client to gateway: the client's first SPI; gateway to client: the next one.
        self.inbound = ref.Suite("aes", "sha1", key(config["in_cipher"]), key(config["in_hash"]), None)
        self.outbound = ref.Suite("aes", "sha1", key(config["out_cipher"]), key(config["out_hash"]), None)
        self.spi_in, self.spi_out = config["spi"], config["spi"] + 1
        self.in_compression = bool(config.get("in_compression", False))
        self.out_compression = bool(config.get("out_compression", False))
        self.client_port = config.get("client_port", self.port)
        self.lzo = ref.Lzo()
        self.udp = self.bound(self.port)
        self.tun = open_tun(config["tun"])
        self.lock = threading.Lock()
        self.sequence = 0
        self.highest = 0
        self.seen = set()
        self.last_datagram = None
        self.last_inner = None
        # "compressed_in"/"compressed_out": datagrams with a compressed body from and to the
        # client; "plain_in": the client's uncompressed ones of at least 200 bytes.
        self.stats = {"received": 0, "opened": 0, "refused": {}, "sent": 0, "clear": 0, "tunnel": 0, "other": 0,
                      "probes": 0, "compressed_in": 0, "compressed_out": 0, "plain_in": 0}

    def refuse(self, why):
        with self.lock:
            self.stats["refused"][why] = self.stats["refused"].get(why, 0) + 1

    def bound(self, port):
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind((self.config["gateway"], port))
        return udp

    def from_client(self, udp=None):
        udp = udp or self.udp
        while True:
            data, (source, port) = udp.recvfrom(65536)
            with self.lock:
                self.stats["received"] += 1
            # The client's route probes (a fixed 1,504-byte pattern) carry no traffic.
            if len(data) == len(ROUTE_PROBE) and data == ROUTE_PROBE:
                with self.lock:
                    self.stats["probes"] += 1
                continue
            if source != self.client or port != self.client_port:
                self.refuse("outer source")
                continue
            if len(data) < 12:
                self.refuse("short")
                continue
            spi, sequence = struct.unpack("<II", data[4:12])
            if spi != self.spi_in:
                self.refuse("spi")
                continue
            try:
                inner = self.opened(data)
            except (ref.Rejected, ValueError) as failure:
                self.refuse(str(failure))
                continue
            if sequence in self.seen or sequence + 64 <= self.highest:
                self.refuse("replay")
                continue
            self.seen.add(sequence)
            self.highest = max(self.highest, sequence)
            src, dst = socket.inet_ntoa(inner[12:16]), socket.inet_ntoa(inner[16:20])
            if not inner_sound(inner) or src != self.client or ipaddress.ip_address(dst) not in self.network:
                self.refuse("inner")
                continue
            with self.lock:
                self.stats["opened"] += 1
            os.write(self.tun, inner)

    def opened(self, data):
        """The inner packet of one of the client's datagrams, its compression checked."""
        announced, payload = ref.open_body(self.inbound, data)
        if not announced:
            if self.in_compression and len(payload) >= 200 and len(self.lzo.compress(payload)) < len(payload):
                raise ref.Rejected("not compressed although it shrinks")
            if self.in_compression and len(payload) >= 200:
                with self.lock:
                    self.stats["plain_in"] += 1
            return payload
        if not self.in_compression:
            raise ref.Rejected("compressed under a flag that is off")
        if announced < 200:
            raise ref.Rejected("compressed below 200 bytes")
        if len(payload) >= announced:
            raise ref.Rejected("compressed form not shorter")
        inner = self.lzo.decompress(payload, announced)
        with self.lock:
            self.stats["compressed_in"] += 1
        return inner

    def seal(self, inner, spi=None, sequence=None):
        with self.lock:
            if sequence is None:
                self.sequence += 1
                sequence = self.sequence
            else:
                self.sequence = max(self.sequence, sequence)
            self.stats["sent"] += 1
        datagram = ref.encapsulate(self.outbound, self.lzo, inner, spi or self.spi_out, sequence, self.out_compression)
        if datagram[1:3] != b"\0\0":
            with self.lock:
                self.stats["compressed_out"] += 1
        return datagram

    def to_client(self):
        while True:
            inner = os.read(self.tun, 65536)
            if len(inner) < 20 or inner[0] >> 4 != 4:
                continue
            datagram = self.seal(inner)
            if inner[9] == 17:
                with self.lock:
                    self.last_datagram, self.last_inner = datagram, inner
            self.udp.sendto(datagram, (self.client, self.client_port))

    def capture(self):
        raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
        raw.bind((self.config["link"], 0))
        while True:
            frame = raw.recv(65536)
            if len(frame) < 34 or frame[12:14] != b"\x08\x00":
                continue
            packet = frame[14:]
            src = ipaddress.ip_address(packet[12:16])
            dst = ipaddress.ip_address(packet[16:20])
            with self.lock:
                if src in self.network or dst in self.network:
                    self.stats["clear"] += 1
                elif packet[9] == 17 and struct.unpack("!HH", packet[20:24]) in ((self.client_port, self.port),
                                                                                  (self.port, self.client_port)):
                    self.stats["tunnel"] += 1
                else:
                    self.stats["other"] += 1

    def echo(self):
        """UDP echo of the protected server, answering from its own address."""
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind((self.config["echo"], self.config["echo_port"]))
        while True:
            data, peer = udp.recvfrom(65536)
            udp.sendto(data, peer)

    def command(self, line):
        words = line.split()
        if not words:
            return {}
        with self.lock:
            datagram, inner = self.last_datagram, self.last_inner
        if words[0] == "reset":
            with self.lock:
                self.seen.clear()
                self.highest = 0
            return {"done": "reset"}
        if words[0] == "stats":
            with self.lock:
                return dict(self.stats, refused=dict(self.stats["refused"]), sequence=self.sequence)
        if words[0] == "client-port":
            self.client_port = int(words[1])
            return {"done": "client-port"}
        if words[0] == "rebind":
            udp = self.bound(int(words[1]))
            threading.Thread(target=self.from_client, args=(udp,), daemon=True).start()
            self.udp = udp
            return {"done": "rebind"}
        if words[0] == "inner":
            datagram = self.seal(bytes.fromhex(words[1]))
            self.udp.sendto(datagram, (self.client, self.client_port))
            return {"done": "inner", "sequence": struct.unpack("<I", datagram[8:12])[0]}
        if datagram is None:
            return {"error": "nothing sent yet"}
        if words[0] == "replay":
            self.udp.sendto(datagram, (self.client, self.client_port))
        elif words[0] == "damage":
            damaged = bytearray(datagram)
            damaged[20] ^= 0x01
            self.udp.sendto(bytes(damaged), (self.client, self.client_port))
        elif words[0] == "resend":
            self.udp.sendto(self.seal(inner, sequence=int(words[1])), (self.client, self.client_port))
        elif words[0] == "unknown":
            self.udp.sendto(self.seal(inner, spi=0x7777), (self.client, self.client_port))
        else:
            return {"error": "unknown command"}
        return {"done": words[0]}

    def run(self):
        for target in (self.from_client, self.to_client, self.capture, self.echo):
            threading.Thread(target=target, daemon=True).start()
        print(json.dumps({"ready": True}), flush=True)
        for line in sys.stdin:
            print(json.dumps(self.command(line)), flush=True)


if __name__ == "__main__":
    with open(sys.argv[1]) as text:
        Gateway(json.load(text)).run()
