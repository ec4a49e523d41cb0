#!/usr/bin/python3
"""Reference codec of the tunnel datagrams, written from the wire format alone.

AES-CBC comes from python3-cryptography, the ICV from the hmac module, LZO1X-1 from liblzo2
through ctypes and the zelk2fast block function from our cipher library through ctypes (the
CBC chaining around it is done here). The codec under test runs in prax_tunnel_peer:
datagrams that one side builds are opened by the other, and the tunnel bytes of both sides
must be identical for the same inputs.

usage: tunnel_reference.py PEER CRLIB
"""

import ctypes
import hashlib
import hmac
import random
import struct
import sys
import threading

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from peer_process import Peer, report


class LzoCallback(ctypes.Structure):
    _fields_ = [("nalloc", ctypes.c_void_p), ("nfree", ctypes.c_void_p),
                ("nprogress", ctypes.c_void_p), ("user1", ctypes.c_void_p),
                ("user2", ctypes.c_uint64), ("user3", ctypes.c_uint64)]


class Lzo:
    def __init__(self):
        self.lib = ctypes.CDLL("liblzo2.so.2")
        self.lib.lzo_version.restype = ctypes.c_uint
        s = ctypes.sizeof
        rc = getattr(self.lib, "__lzo_init_v2")(
            self.lib.lzo_version(), s(ctypes.c_short), s(ctypes.c_int), s(ctypes.c_long),
            s(ctypes.c_uint32), s(ctypes.c_size_t), s(ctypes.c_void_p), s(ctypes.c_char_p),
            s(ctypes.c_void_p), s(LzoCallback))
        if rc != 0:
            raise RuntimeError("lzo init failed: %d" % rc)
        # The compressor's work memory, one per thread: ctypes lets threads call in at once.
        self.local = threading.local()

    def compress(self, data):
        if not hasattr(self.local, "work"):
            self.local.work = ctypes.create_string_buffer(16384 * 8)
        out = ctypes.create_string_buffer(len(data) + len(data) // 16 + 64 + 3)
        out_len = ctypes.c_size_t(0)
        rc = self.lib.lzo1x_1_compress(data, ctypes.c_size_t(len(data)), out,
                                       ctypes.byref(out_len), self.local.work)
        if rc != 0:
            raise RuntimeError("lzo compress failed")
        return out.raw[:out_len.value]

    def decompress(self, data, expected):
        out = ctypes.create_string_buffer(expected)
        out_len = ctypes.c_size_t(expected)
        rc = self.lib.lzo1x_decompress_safe(data, ctypes.c_size_t(len(data)), out,
                                            ctypes.byref(out_len), None)
        if rc != 0 or out_len.value != expected:
            raise ValueError("lzo stream does not give %d bytes" % expected)
        return out.raw


class Zelk2Fast:
    """ECB block function of the library; CBC is chained here."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.libc = ctypes.CDLL(None)
        self.lib.CryptoOpen.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p]
        self.lib.CryptoControl.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                                           ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32)]
        self.lib.CryptoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32,
                                             ctypes.POINTER(ctypes.c_void_p),
                                             ctypes.POINTER(ctypes.c_int32)]
        self.lib.CryptoClose.argtypes = [ctypes.c_void_p]
        self.libc.free.argtypes = [ctypes.c_void_p]
        if self.lib.CryptoPluginInit() != 1:
            raise RuntimeError("CryptoPluginInit failed")
        self.handles = {}

    def _handle(self, key, function):
        if (key, function) not in self.handles:
            handle = ctypes.c_void_p()
            assert self.lib.CryptoOpen(ctypes.byref(handle), b"zelk2fast") == 1
            value = ctypes.c_int32(function)
            length = ctypes.c_int32(4)
            assert self.lib.CryptoControl(handle, 2, 6, ctypes.byref(value), ctypes.byref(length)) == 1
            key_buffer = ctypes.create_string_buffer(key, 32)
            length = ctypes.c_int32(32)
            assert self.lib.CryptoControl(handle, 2, 5, key_buffer, ctypes.byref(length)) == 1
            self.handles[(key, function)] = handle
        return self.handles[(key, function)]

    def block(self, key, data, decrypt):
        handle = self._handle(key, 2 if decrypt else 1)
        out = ctypes.c_void_p()
        out_len = ctypes.c_int32(0)
        buffer = ctypes.create_string_buffer(data, 16)
        assert self.lib.CryptoTransform(handle, buffer, 16, ctypes.byref(out), ctypes.byref(out_len)) == 1
        result = ctypes.string_at(out, out_len.value)
        self.libc.free(out)
        return result


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


class Suite:
    MAC_KEY = {"md5": 16, "sha1": 16, "sha256": 32}
    CIPHER_KEY = {"aes": 16, "aes256": 32, "zelk2fast": 32}

    def __init__(self, cipher, hash_name, cipher_key, hash_key, zelk):
        self.cipher, self.hash = cipher, hash_name
        self.cipher_key, self.hash_key = cipher_key, hash_key
        self.zelk = zelk
        self.icv_length = hashlib.new(hash_name).digest_size
        self.block = 16 if cipher else 1

    def icv(self, data):
        return hmac.new(self.hash_key[:self.MAC_KEY[self.hash]], data, self.hash).digest()

    def cbc(self, data, iv, decrypt):
        key = self.cipher_key[:self.CIPHER_KEY[self.cipher]]
        if self.cipher in ("aes", "aes256"):
            c = Cipher(algorithms.AES(key), modes.CBC(iv))
            op = c.decryptor() if decrypt else c.encryptor()
            return op.update(data) + op.finalize()
        out, chain = b"", iv
        for i in range(0, len(data), 16):
            block = data[i:i + 16]
            if decrypt:
                out += xor(self.zelk.block(key, block, True), chain)
                chain = block
            else:
                chain = self.zelk.block(key, xor(block, chain), False)
                out += chain
        return out


def encapsulate(suite, lzo, inner, spi, sequence, compression):
    payload, announced = inner, 0
    if compression and len(inner) >= 200:
        packed = lzo.compress(inner)
        if len(packed) < len(inner):
            payload, announced = packed, len(inner)
    header = struct.pack("<BHBII", 3 if spi == 7 else 1, announced, 0, spi, sequence)
    length = len(payload) + 2
    padded = -(-length // suite.block) * suite.block
    pad = padded - length
    body = payload + bytes(pad) + bytes([pad, 4])
    if suite.cipher:
        body = suite.cbc(body, struct.pack("<I", sequence) + bytes(12), False)
    return header + body + suite.icv(header + body)


class Rejected(Exception):
    pass


def open_body(suite, tunnel):
    """Checks and opens the tunnel bytes: (announced length, payload as sent)."""
    if len(tunnel) < 12 + suite.icv_length + 2:
        raise Rejected("short")
    if tunnel[0] & 0x0F != 1:
        raise Rejected("type")
    signed, icv = tunnel[:-suite.icv_length], tunnel[-suite.icv_length:]
    if not hmac.compare_digest(suite.icv(signed), icv):
        raise Rejected("icv")
    announced, = struct.unpack("<H", tunnel[1:3])
    body = signed[12:]
    if suite.cipher:
        if len(body) % suite.block:
            raise Rejected("blocks")
        body = suite.cbc(body, tunnel[8:12] + bytes(12), True)
    if body[-1] != 4:
        raise Rejected("next header")
    pad = body[-2]
    if pad >= suite.block or pad + 2 > len(body) or any(body[len(body) - 2 - pad:-2]):
        raise Rejected("pad")
    return announced, body[:len(body) - 2 - pad]


def decapsulate(suite, lzo, tunnel, compression):
    announced, inner = open_body(suite, tunnel)
    if announced and announced != len(inner):
        inner = lzo.decompress(inner, announced) if compression else inner[:announced]
    return inner


def ip_checksum(header):
    total = sum(struct.unpack("!%dH" % (len(header) // 2), header))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def check_outer(outer, tunnel_length, spi):
    version, tos, total, ident, frag, ttl, proto, _, src, dst = struct.unpack("!BBHHHBBH4s4s", outer[:20])
    assert (version, tos, frag, ttl, proto) == (0x45, 0, 0x4000, 128, 17), outer[:20].hex()
    assert total == len(outer) == 28 + tunnel_length
    assert ident != 0
    assert ip_checksum(outer[:20]) == 0
    assert (src, dst) == (bytes([192, 0, 2, 10]), bytes([198, 51, 100, 20]))
    sport, dport, ulen, usum = struct.unpack("!HHHH", outer[20:28])
    assert (sport, dport, ulen, usum) == (4500, 4500, tunnel_length + 8, 0)


def make_inner(rng, length, compressible):
    text = b"POST /api/v1/items HTTP/1.1\r\nHost: intranet.test\r\nContent-Type: text/plain\r\n"
    if compressible:
        payload = (text * (length // len(text) + 1))[:length - 20]
    else:
        payload = bytes(rng.getrandbits(8) for _ in range(length - 20))
    header = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, length, rng.getrandbits(16), 0, 64, 17, 0,
                                   bytes([10, 0, 0, 1]), bytes([10, 0, 0, 2])))
    header[10:12] = struct.pack("!H", ip_checksum(bytes(header)))
    return bytes(header) + payload


def outer_of(tunnel):
    header = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 28 + len(tunnel), 99, 0x4000, 128, 17, 0,
                                   bytes([198, 51, 100, 20]), bytes([192, 0, 2, 10])))
    header[10:12] = struct.pack("!H", ip_checksum(bytes(header)))
    return bytes(header) + struct.pack("!HHHH", 4500, 4500, len(tunnel) + 8, 0) + tunnel


def main():
    peer_path, crlib_path = sys.argv[1], sys.argv[2]
    rng = random.Random(20261231)
    lzo = Lzo()
    zelk = Zelk2Fast(crlib_path)
    peer = Peer(peer_path)
    checked = 0
    failures = []
    sizes = [(20, False), (64, False), (199, True), (200, True), (511, False), (1000, True),
             (1400, False), (1400, True)]
    for cipher in ("aes", "aes256", "zelk2fast", ""):
        for hash_name in ("md5", "sha1", "sha256"):
            ck, hk = bytes(rng.getrandbits(8) for _ in range(64)), bytes(rng.getrandbits(8) for _ in range(64))
            suite = Suite(cipher, hash_name, ck, hk, zelk)
            name = cipher or "-"
            for compression in (0, 1):
                for length, compressible in sizes:
                    case = "%s/%s c=%d len=%d z=%d" % (name, hash_name, compression, length, compressible)
                    inner = make_inner(rng, length, compressible)
                    spi = rng.choice([7, rng.getrandbits(32)])
                    sequence = rng.getrandbits(32)
                    # Ours to the reference.
                    code, outer = peer.ask("encap", name, hash_name, ck.hex(), hk.hex(), spi, sequence,
                                           compression, inner.hex())
                    expected = encapsulate(suite, lzo, inner, spi, sequence, compression)
                    if code != 0:
                        failures.append("%s: encap code %d" % (case, code))
                        continue
                    check_outer(outer, len(expected), spi)
                    if outer[28:] != expected:
                        failures.append("%s: tunnel bytes differ" % case)
                    if spi != 7:
                        try:
                            if decapsulate(suite, lzo, outer[28:], compression) != inner:
                                failures.append("%s: reference opened ours to another packet" % case)
                        except (Rejected, ValueError) as error:
                            failures.append("%s: reference refused ours: %s" % (case, error))
                    # The reference's to ours (type 1 only: type 3 is not received).
                    sealed = encapsulate(suite, lzo, inner, spi if spi != 7 else 8, sequence, compression)
                    code, back = peer.ask("decap", name, hash_name, ck.hex(), hk.hex(), compression,
                                          outer_of(sealed).hex())
                    if code != 0 or back != inner:
                        failures.append("%s: decap code %d, %s" % (case, code, "same" if back == inner else "differs"))
                    checked += 1
    # A damaged reference datagram must be refused by ours.
    suite = Suite("aes", "sha1", bytes(64), bytes(range(64)), zelk)
    sealed = bytearray(encapsulate(suite, lzo, make_inner(rng, 100, False), 1, 2, 0))
    sealed[20] ^= 1
    code, _ = peer.ask("decap", "aes", "sha1", bytes(64).hex(), bytes(range(64)).hex(), 0, outer_of(bytes(sealed)).hex())
    if code != 6:
        failures.append("damaged datagram gave %d" % code)
    return report(peer, checked + 1, failures)


if __name__ == "__main__":
    sys.exit(main())
