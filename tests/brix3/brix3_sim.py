#!/usr/bin/python3
"""Simulated Brix3 tokens behind hidraw-like SOCK_SEQPACKET sockets.

Each token listens on DIR/hidraw<n>. A connection is one open of the node: every message it
sends is one output report, every message it receives one input report, and each input report
goes to every connection of the node, as hidraw hands input to every open file. Written from
the protocol description: the HID framing, an ISO 7816-4 card with level DFs and secure
messaging that checks the Le of fixed-length answers and of every wrapped command, and
commands on DIR/control (one JSON object per message) to steer it and make it misbehave.
"""
import hashlib
import json
import os
import select
import socket
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zelk"))
import zelk_reference  # noqa: E402
from brix3_asymmetric import AsymmetricCard  # noqa: E402

SW_OK = b"\x90\x00"


def sw(value):
    return struct.pack(">H", value)


def crc_register(data):
    # JAMCRC: zlib's CRC-32 without the final inversion.
    return (~zlib.crc32(data)) & 0xFFFFFFFF


KEY_LENGTHS = {0x14: 8, 0x24: 24, 0x34: 16, 0x35: 24, 0x36: 32, 0x44: 32}


def block_size(alg):
    return 8 if alg in (0x14, 0x24) else 16


def cbc(alg, key, data, encrypt):
    b = block_size(alg)
    if alg == 0x44:
        rk = zelk_reference.zelk2_round_keys(key)
        out, prev = b"", bytes(16)
        for i in range(0, len(data), 16):
            blk = data[i:i + 16]
            if encrypt:
                prev = bytes(zelk_reference.zelk2_encrypt(rk, bytes(x ^ y for x, y in zip(blk, prev))))
                out += prev
            else:
                plain = bytes(zelk_reference.zelk2_decrypt(rk, blk))
                out += bytes(x ^ y for x, y in zip(plain, prev))
                prev = blk
        return out
    if alg in (0x14, 0x24):
        k = key * 3 if alg == 0x14 else key
        algo = algorithms.TripleDES(k)
    else:
        algo = algorithms.AES(key)
    c = Cipher(algo, modes.CBC(bytes(b)))
    op = c.encryptor() if encrypt else c.decryptor()
    return op.update(data) + op.finalize()


class Level:
    def __init__(self, pin, puk, smkey):
        self.pin = pin
        self.puk = puk
        self.tries = 3
        self.factory = b"FACTORY\x00"
        self.reference = self.factory
        self.smkey = smkey
        self.memories = {0xF201: bytearray(8192), 0xF202: bytearray(8192), 0xF203: bytearray(8192)}
        self.keys = {0xF001: {}, 0xF002: {}, 0xF003: {}}
        self.records = {1: bytes(range(1, 19)), 4: bytes(range(1, 7))}
        self.files = {}  # made by CREATE FILE and GENERATE ASYMMETRIC KEY PAIR


class Token:
    def __init__(self, number, adminless=False, report=64, name=b"", serial=None):
        self.number = number
        self.adminless = adminless
        self.report = report  # bytes per input report
        self.name = name
        self.serial = serial or bytes([1, 2, 0, 0, 0, 0, 0, number])
        # Levels by path of their DF.
        self.levels = {}
        paths = [(0x3F01,), (0x3F01, 0x3F02)]
        paths += [(0x3F01, 0x3F02, 0x3F04)] if adminless else [(0x3F01, 0x3F02, 0x3F03), (0x3F01, 0x3F02, 0x3F03, 0x3F04)]
        for i, p in enumerate(paths):
            self.levels[p] = Level(b"pin%d" % i, b"puk%d" % i, bytes([0x40 + i] * 32))
        self.user = Level(b"1234", b"12345678", None)  # DF 5015
        self.channels = {0: Channel()}
        self.busy = False
        self.fresh_random_needed = False
        self.remaining = 123456
        self.keepalive_status = 0x9000
        self.log = []
        self.pending = {}
        self.inject = []  # raw input reports sent before the next reply
        self.mangle = {}
        self.last_id = 0
        self.host_id = b"QLXHOST1"

    def level_of(self, path):
        return self.levels.get(tuple(path))

    def level3(self):
        p = (0x3F01, 0x3F02, 0x3F04) if self.adminless else (0x3F01, 0x3F02, 0x3F03, 0x3F04)
        return self.levels[p]


class Channel:
    def __init__(self):
        self.path = []
        self.ef = None
        self.challenge = bytes(8)
        self.sm_alg = 0
        self.sm_key = b""
        self.sm_on = False
        self.counter = 0
        self.se = {}
        self.verified = set()
        self.fcp = b""


def fcp(fid, name=b""):
    body = b"\x82\x01\x38\x83\x02" + struct.pack(">H", fid)
    if name:
        body += b"\x84" + bytes([len(name)]) + name
    return b"\x62" + bytes([len(body)]) + body


def parse_apdu(cmd):
    """Lc, data and Le of a command in short or extended form; Le None when absent, and an
    Le of 0 stands for 256 (short) or 65536 (extended)."""
    body = cmd[4:]
    lc, data, le = 0, b"", None
    if len(body) == 1:
        le = body[0] or 256
    elif len(body) == 3 and body[0] == 0:
        le = struct.unpack(">H", body[1:3])[0] or 65536
    elif len(body) > 3 and body[0] == 0:
        lc = struct.unpack(">H", body[1:3])[0]
        data = body[3:3 + lc]
        if len(body) == 3 + lc + 2:
            le = struct.unpack(">H", body[3 + lc:])[0] or 65536
    elif len(body) > 1:
        lc = body[0]
        data = body[1:1 + lc]
        if len(body) == 2 + lc:
            le = body[1 + lc] or 256
    return lc, data, le


# Answers of a fixed length by proprietary INS; a card refuses another Le with 6C and the length.
FIXED_ANSWERS = {0x02: 8, 0x15: 4, 0x07: 12}


def wrong_le(le, length):
    return None if le == length else sw(0x6C00 | length)


def wrapped_le(alg, inner):
    """The Le a wrapped command must carry: the envelope of the plain answer, a whole number
    of blocks holding the CRC, the counter, the answer the plain Le asks for, its status and
    the 0x80 marker."""
    b = block_size(alg)
    expected = parse_apdu(inner)[2] or 0
    return (expected + 11 + b - 1) // b * b


class Card:
    def __init__(self, token):
        self.t = token
        self.asym = AsymmetricCard(token)

    def node(self, path):
        """Level or pseudo-level for a DF path, or None."""
        if tuple(path) == (0x5015,):
            return self.t.user
        return self.t.level_of(path)

    def select(self, ch, p1, data):
        if p1 != 8 or not data:
            ch.path, ch.ef = [], None
            ch.fcp = fcp(0x3F00, self.t.name)
            return sw(0x6100 | len(ch.fcp))
        if len(data) % 2:
            return sw(0x6A87)
        ids = [struct.unpack(">H", data[i:i + 2])[0] for i in range(0, len(data), 2)]
        if self.node(ids) is not None:
            ch.path, ch.ef = ids, None
        elif self.node(ids[:-1]) is not None and (ids[-1] in (0xFFF0, 0xFFF1, 0xFFF2, 0x0001)
                                                 or ids[-1] in self.node(ids[:-1]).memories
                                                 or ids[-1] in self.node(ids[:-1]).keys
                                                 or ids[-1] in self.node(ids[:-1]).files):
            ch.path, ch.ef = ids[:-1], ids[-1]
        else:
            return sw(0x6A82)
        ch.fcp = self.asym.fcp(self.node(ch.path), ch.ef) or fcp(ids[-1])
        return sw(0x6100 | len(ch.fcp))

    def children(self, ch):
        below = [p[len(ch.path)] for p in self.t.levels if len(p) == len(ch.path) + 1 and list(p[:-1]) == ch.path]
        return below

    def apdu(self, ch_no, cmd):
        t = self.t
        if len(cmd) < 4:
            return sw(0x6700)
        cla, ins, p1, p2 = cmd[:4]
        lc, data, le = parse_apdu(cmd)
        if ch_no not in t.channels and ins != 0x70:
            return sw(0x6881)
        ch = t.channels[ch_no] if ch_no in t.channels else None
        prop = bool(cla & 0x80) and ins != 0x70
        if ins == 0x70:
            if p1 == 0:
                if le != 1:
                    return sw(0x6C01)
                n = next(i for i in range(1, 20) if i not in t.channels)
                t.channels[n] = Channel()
                return bytes([n]) + SW_OK
            t.channels.pop(p2, None)
            return SW_OK
        if ins == 0x06 and prop:
            return sw(t.keepalive_status)
        if ins == 0xA4:
            return self.select(ch, p1, data)
        if ins == 0xC0:
            return ch.fcp[:le or len(ch.fcp)] + SW_OK
        if ins in FIXED_ANSWERS and prop and (refused := wrong_le(le, FIXED_ANSWERS[ins])):
            return refused
        if ins == 0x02 and prop:
            return t.serial + SW_OK
        if ins == 0x15 and prop:
            return struct.pack(">I", t.remaining) + SW_OK
        if ins == 0x07 and prop:
            return bytes(range(12)) + SW_OK
        if ins == 0x08 and prop:
            t.name = bytes(data)
            return SW_OK
        if ins == 0x04 and prop:
            ids = b"".join(struct.pack(">H", c) for c in self.children(ch))
            return (ids + b"\x00\x00")[:le or 2] + SW_OK
        if ins == 0x05 and prop:
            for c in t.channels.values():
                c.verified.clear()
            return SW_OK
        if ins == 0x84:
            if t.fresh_random_needed:
                return sw(0x6F02)
            r = os.urandom(le or 8)
            if len(r) == 8:
                ch.challenge = r
            return r + SW_OK
        if ins == 0x11 and prop:
            if len(data) != 255:
                return sw(0x6700)
            t.fresh_random_needed = False
            return SW_OK
        level = self.node(ch.path)
        answer = self.asym.apdu(ch, level, ins, p1, p2, data, le)
        if answer is not None:
            return answer
        if ins in (0x20, 0x24, 0x2C):
            if level is None or ch.ef not in (0xFFF0, 0xFFF1):
                return sw(0x6986)
            return self.pin_command(ch, level, ins, p1, prop, data)
        if ins in (0xB0, 0xD6):
            if level is None or ch.ef not in level.memories:
                return sw(0x6986)
            mem = level.memories[ch.ef]
            off = (p1 << 8) | p2
            if ins == 0xB0:
                n = le or 256
                if off + n > len(mem):
                    return sw(0x6B00)
                return bytes(mem[off:off + n]) + SW_OK
            if off + len(data) > len(mem):
                return sw(0x6A84)
            mem[off:off + len(data)] = data
            return SW_OK
        if ins in (0xB2, 0xDC):
            if level is None:
                return sw(0x6986)
            if ch.ef == 0x0001 and ins == 0xB2:
                rec = level.records.get(p1)
                if rec and (refused := wrong_le(le, len(rec))):
                    return refused
                return (rec + SW_OK) if rec else sw(0x6A83)
            if ch.ef not in level.keys:
                return sw(0x6986)
            if ins == 0xDC:
                level.keys[ch.ef][p1] = bytes(data)
                t.log.append({"record": p1, "file": ch.ef, "data": bytes(data).hex()})
                return SW_OK
            rec = level.keys[ch.ef].get(p1)
            if rec and (refused := wrong_le(le, len(rec))):
                return refused
            return (rec + SW_OK) if rec else sw(0x6A83)
        if ins == 0x82:
            return self.mutual(ch, level, p1, data)
        if ins == 0x22:
            if p1 in (0x01, 0x11, 0x21, 0x31) and not data:
                mode = p1 & 0x30
                ch.sm_on = mode == 0x30
                if mode == 0:
                    ch.sm_on = False
                return SW_OK
            if p1 == 0x01 and data:
                ch.se[data[0]] = bytes(data)
                return SW_OK
            return sw(0x6A86)
        if ins == 0x2A:
            return self.pso(ch, level, p1, p2, data, le)
        return sw(0x6D00)

    def pin_command(self, ch, level, ins, p1, prop, data):
        def tlv_values(d):
            out, i = [], 0
            while i + 2 <= len(d) and d[i] == 0x5E:
                n = d[i + 1]
                out.append(bytes(d[i + 2:i + 2 + n]))
                i += 2 + n
            return out
        if ins == 0x20:
            if not data:
                return sw(0x63C0 | level.tries)
            if level.tries == 0:
                return sw(0x6983)
            secret = level.puk if prop else level.pin
            if bytes(data) != secret:
                level.tries -= 1
                return sw(0x63C0 | level.tries)
            level.tries = 3
            ch.verified.add(id(level))
            return SW_OK
        values = tlv_values(data)
        if ins == 0x24:
            if len(values) != 2:
                return sw(0x6A80)
            old, new = values
            if not prop and old == level.reference:
                level.reference = new
                return SW_OK
            if prop:
                if old != level.puk:
                    return sw(0x6982)
                level.puk = new
                return SW_OK
            if old != level.pin:
                return sw(0x6982)
            level.pin = new
            return SW_OK
        if not values or values[0] != level.puk:
            return sw(0x6982)
        level.tries = 3
        if p1 == 0 and len(values) == 2:
            level.pin = values[1]
        return SW_OK

    def mutual(self, ch, level, alg, data):
        t = self.t
        if level is None or ch.ef != 0xFFF2 or len(data) != 64 or alg not in KEY_LENGTHS:
            return sw(0x6A80)
        key = level.smkey[:KEY_LENGTHS[alg]]
        plain = cbc(alg, key, bytes(data), False)
        ts, host, chal, serial, hrand = plain[0:8], plain[8:16], plain[16:24], plain[24:32], plain[32:64]
        if chal != ch.challenge or serial != t.serial or host != t.host_id:
            return sw(0x6300)
        trand = os.urandom(32)
        answer = os.urandom(16) + ts + host + trand
        if t.mangle.pop("auth_stamp", False):
            answer = answer[:16] + bytes(8) + answer[24:]
        s = bytes(a ^ b for a, b in zip(hrand, trand))
        material = b"".join(hashlib.md5(s + bytes([i])).digest() for i in range(1, 9))
        ch.sm_alg, ch.sm_key = alg, material[:KEY_LENGTHS[alg]]
        ch.counter = struct.unpack("<I", ts[4:8])[0] ^ struct.unpack("<I", ch.challenge[4:8])[0]
        out = cbc(alg, key, answer, True)
        if t.mangle.pop("auth_short", False):
            out = out[:48]
        return out + SW_OK

    def pso(self, ch, level, p1, p2, data, le):
        mode = (p1, p2)
        if mode in ((0x84, 0x80), (0x80, 0x84)):
            se = ch.se.get(0xB8)
            if se is None or level is None:
                return sw(0x6985)
            fields, i = {}, 2
            while i + 2 <= len(se):
                fields[se[i]] = se[i + 2:i + 2 + se[i + 1]]
                i += 2 + se[i + 1]
            alg = fields[0x80][0]
            index = fields[0x83][0]
            fid = struct.unpack(">H", fields[0x81])[0]
            rec = level.keys.get(fid, {}).get(index)
            if rec is None or alg not in KEY_LENGTHS:
                return sw(0x6A88)
            key = rec[:KEY_LENGTHS[alg]]
            if len(data) % block_size(alg):
                return sw(0x6700)
            if alg & 4:
                iv = fields.get(0x87, bytes(block_size(alg)))
                return self.cbc_iv(alg, key, iv, bytes(data), mode == (0x84, 0x80)) + SW_OK
            return sw(0x6A81)
        return sw(0x6A81)

    def cbc_iv(self, alg, key, iv, data, encrypt):
        # CBC with a given IV: xor the IV into the first block by hand around the zero-IV form.
        b = block_size(alg)
        if encrypt:
            first = bytes(x ^ y for x, y in zip(data[:b], iv)) + data[b:]
            return cbc(alg, key, first, True)
        plain = cbc(alg, key, data, False)
        return bytes(x ^ y for x, y in zip(plain[:b], iv)) + plain[b:]


def channel_of(cla):
    if cla & 0x40:
        return (cla & 0x0F) + 4
    return cla & 0x03


class Simulator:
    def __init__(self, directory):
        self.dir = directory
        self.tokens = {}
        self.listeners = {}
        self.conns = {}  # socket -> token number
        self.control = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.control.bind(os.path.join(directory, "control"))
        self.control.listen(4)
        self.controls = []

    def plug(self, number, **options):
        token = Token(number, **options)
        self.tokens[number] = token
        path = os.path.join(self.dir, "hidraw%d" % number)
        s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        # The node appears ready to open, as a device node does: bound and listening first.
        s.bind(path + ".new")
        s.listen(16)
        os.rename(path + ".new", path)
        self.listeners[s] = number

    def unplug(self, number):
        for s, n in list(self.listeners.items()):
            if n == number:
                s.close()
                del self.listeners[s]
        for c, n in list(self.conns.items()):
            if n == number:
                c.close()
                del self.conns[c]
        self.tokens.pop(number, None)
        try:
            os.unlink(os.path.join(self.dir, "hidraw%d" % number))
        except FileNotFoundError:
            pass

    def broadcast(self, number, report):
        for c, n in list(self.conns.items()):
            if n == number:
                try:
                    c.send(report)
                except OSError:
                    pass

    def reply(self, token, tid, payload, stream_of=None):
        size = token.report - 4
        if stream_of is not None:
            # Keep-alive answers bypass the injections meant for the commands under test.
            payload = struct.pack("<H", len(stream_of)) + stream_of
            for i in range(0, len(payload), size):
                chunk = payload[i:i + size]
                self.broadcast(token.number, struct.pack("<I", tid) + chunk + bytes(size - len(chunk)))
            return
        for raw in token.inject:
            self.broadcast(token.number, bytes.fromhex(raw))
        token.inject = []
        for i in range(0, max(len(payload), 1), size):
            chunk = payload[i:i + size]
            self.broadcast(token.number, struct.pack("<I", tid) + chunk + bytes(size - len(chunk)))

    def output_report(self, sock, token, report):
        if len(report) < 10:
            return
        cmd, frag, count, n = report[1], report[2], report[3], report[4]
        tid = struct.unpack("<I", report[5:9])[0]
        total = sum(report[:-1]) + (1 if cmd == 6 else 0)
        if total & 0xFF != report[-1]:
            token.log.append({"bad_sum": True})
            return
        key = (sock.fileno(), cmd)
        parts = token.pending.setdefault(key, [])
        if frag != len(parts) + 1:
            token.pending.pop(key, None)
            return
        parts.append(bytes(report[9:9 + n]))
        token.log.append({"report": bytes(report).hex()})
        if frag < count:
            return
        data = b"".join(token.pending.pop(key))
        if cmd == 6:
            idle = 1 if token.busy else 0
            answer = bytes([idle, 0, 0, 0]) + struct.pack("<I", tid) + bytes(5) + data[5:15]
            answer += bytes(token.report - len(answer))
            self.broadcast(token.number, answer)
            return
        if cmd != 0xF0:
            return
        keepalive = len(data) >= 2 and data[1] == 0x06 and data[0] & 0x80
        if keepalive:
            self.reply(token, tid, b"", stream_of=self.process(token, data))
            return
        token.log.append({"apdu": data.hex()})
        if token.mangle.pop("silent", False):
            return
        response = self.process(token, data, answering=True)
        token.last_id = tid
        raw = token.mangle.pop("response", None)
        if raw is not None:
            response = bytes.fromhex(raw)
        length = token.mangle.pop("length", None)
        stream = struct.pack("<H", len(response) if length is None else length) + response
        self.reply(token, tid, stream)

    def process(self, token, data, answering=False):
        """The answer to one command; `answering` is false for the keep-alive, which the
        misbehaviours meant for the commands under test leave alone."""
        cla = data[0]
        ch_no = 0 if data[1] == 0x70 else channel_of(cla)
        ch = token.channels.get(ch_no)
        card = Card(token)
        if ch is not None and ch.sm_on and (cla & 0x0C or cla & 0x20) and data[1:4] == b"\x00\x00\x00":
            inner = self.unwrap(ch, data)
            if inner is None:
                return sw(0x6988)
            wanted = wrapped_le(ch.sm_alg, inner)
            if parse_apdu(data)[2] != wanted:
                token.log.append({"wrong_le": parse_apdu(data)[2], "wanted": wanted})
                return sw(0x6700)
            plain = self.shortened(token, card.apdu(ch_no, inner), answering)
            if token.mangle.pop("tail", False):
                return self.wrap(ch, plain, pad=b"\x00")
            if token.mangle.pop("crc", False):
                return self.wrap(ch, plain, crc_delta=1)
            return self.wrap(ch, plain)
        return self.shortened(token, card.apdu(ch_no, data), answering)

    @staticmethod
    def shortened(token, answer, answering):
        """The next answer that carries data, cut to the length the "short" misbehaviour asks
        for, its status word kept."""
        if not answering or "short" not in token.mangle or len(answer) <= 2:
            return answer
        keep = token.mangle.pop("short")
        return answer[:-2][:keep] + answer[-2:]

    def unwrap(self, ch, data):
        body = data[4:]
        if body[0] == 0 and len(body) > 3:
            n = struct.unpack(">H", body[1:3])[0]
            enc = body[3:3 + n]
        else:
            n = body[0]
            enc = body[1:1 + n]
        if len(enc) != n or n % block_size(ch.sm_alg):
            return None
        plain = cbc(ch.sm_alg, ch.sm_key, bytes(enc), False)
        end = len(plain.rstrip(b"\x00")) - 1
        if end < 8 or plain[end] != 0x80:
            return None
        inner = plain[8:end]
        if struct.unpack("<I", plain[:4])[0] != crc_register(inner):
            return None
        if struct.unpack("<I", plain[4:8])[0] != ch.counter:
            return None
        ch.counter = (ch.counter + 1) & 0xFFFFFFFF
        return inner

    def wrap(self, ch, plain, pad=b"\x80", crc_delta=0):
        b = block_size(ch.sm_alg)
        env = struct.pack("<II", (crc_register(plain) + crc_delta) & 0xFFFFFFFF, 0) + plain + pad
        env += bytes(-len(env) % b)
        return cbc(ch.sm_alg, ch.sm_key, env, True) + SW_OK

    def control_command(self, sock, message):
        req = json.loads(message)
        op = req["op"]
        answer = {"ok": True}
        token = self.tokens.get(req.get("node", 0))
        if op == "plug":
            self.plug(req["node"], **req.get("options", {}))
        elif op == "unplug":
            self.unplug(req["node"])
        elif op == "touch":
            open(os.path.join(self.dir, req["name"]), "w").close()
        elif op == "set":
            for k, v in req["values"].items():
                setattr(token, k, bytes.fromhex(v) if k in ("host_id",) else v)
        elif op == "push":
            for raw in req["reports"]:
                self.broadcast(token.number, bytes.fromhex(raw))
        elif op == "last_id":
            answer["id"] = token.last_id
        elif op == "inject":
            token.inject += req["reports"]
        elif op == "mangle":
            token.mangle.update(req["values"])
        elif op == "log":
            answer["log"] = token.log
            token.log = []
        elif op == "state":
            lvl = token.user if req.get("user") else list(token.levels.values())[req.get("level", 0)]
            answer.update({"pin": lvl.pin.hex(), "puk": lvl.puk.hex(), "tries": lvl.tries,
                           "reference": lvl.reference.hex(), "name": token.name.hex(),
                           "channels": sorted(token.channels)})
        elif op == "stop":
            sock.send(json.dumps(answer).encode())
            return False
        sock.send(json.dumps(answer).encode())
        return True

    def run(self):
        open(os.path.join(self.dir, "ready"), "w").close()
        while True:
            watched = [self.control] + self.controls + list(self.listeners) + list(self.conns)
            readable, _, _ = select.select(watched, [], [])
            for s in readable:
                if s is self.control:
                    c, _ = s.accept()
                    self.controls.append(c)
                elif s in self.controls:
                    msg = s.recv(65536)
                    if not msg:
                        self.controls.remove(s)
                        s.close()
                    elif not self.control_command(s, msg):
                        return
                elif s in self.listeners:
                    c, _ = s.accept()
                    self.conns[c] = self.listeners[s]
                elif s in self.conns:
                    try:
                        msg = s.recv(65536)
                    except OSError:
                        msg = b""
                    if not msg:
                        del self.conns[s]
                        s.close()
                        continue
                    token = self.tokens.get(self.conns[s])
                    if token is not None:
                        self.output_report(s, token, msg)


def main():
    directory = sys.argv[1]
    sim = Simulator(directory)
    for token_arg in sys.argv[2:]:
        number, _, flags = token_arg.partition(":")
        options = {}
        if "adminless" in flags:
            options["adminless"] = True
        if "big" in flags:
            options["report"] = 128
        sim.plug(int(number), **options)
    sim.run()


if __name__ == "__main__":
    main()
