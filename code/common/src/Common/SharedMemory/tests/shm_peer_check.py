"""Exchanges blocks with the C++ shared-memory queue through a region of our own.

Region: full flag (1 byte), block length (u32), block. Entry: type (u16), payload length (u32),
payload. Native byte order (little-endian here).
"""
import mmap
import os
import random
import struct
import subprocess
import sys
import time
import unittest

PEER = sys.argv.pop(1)
DEADLINE = 30.0
_counter = 0


def peer_env():
    # The sanitizer runtime preloaded for Python must not be preloaded again into the peer.
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return env


class Region:
    def __init__(self, size):
        global _counter
        _counter += 1
        self.name = "quilox_shm_py_%d_%d" % (os.getpid(), _counter)
        self.size = size
        self.path = "/dev/shm/" + self.name
        self.peer = None
        fd = os.open(self.path, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600)
        try:
            os.ftruncate(fd, size)
            self.map = mmap.mmap(fd, size)
        finally:
            os.close(fd)

    def close(self):
        self.map.close()
        os.unlink(self.path)

    def flag(self):
        return self.map[0]

    def wait_flag(self, value):
        end = time.monotonic() + DEADLINE
        while self.map[0] != value:
            if self.peer is not None and self.peer.poll() is not None:
                raise AssertionError("peer ended with %d: %s" % (self.peer.returncode, self.peer.stderr.read()))
            if time.monotonic() > end:
                raise AssertionError("flag stayed %d" % self.map[0])
            time.sleep(0.0005)

    def store(self, length, block):
        """Stores raw bytes with a declared length, the flag last."""
        self.wait_flag(0)
        struct.pack_into("=I", self.map, 1, length)
        self.map[5:5 + len(block)] = block
        self.map[0] = 1

    def take(self):
        """Returns the entries of the block in the slot and hands the slot back."""
        (length,) = struct.unpack_from("=I", self.map, 1)
        assert length <= self.size - 5, length
        block = bytes(self.map[5:5 + length])
        self.map[0] = 0
        entries = parse(block)
        assert entries is not None, block.hex()
        return entries


def entry(mtype, payload, declared=None):
    return struct.pack("=HI", mtype, len(payload) if declared is None else declared) + payload


def parse(block):
    """The entries of a block, or None when its lengths do not hold together."""
    out, offset = [], 0
    while offset < len(block):
        if len(block) - offset < 6:
            return None
        mtype, n = struct.unpack_from("=HI", block, offset)
        offset += 6
        if n > len(block) - offset:
            return None
        out.append((mtype, block[offset:offset + n]))
        offset += n
    return out


def accepted(size, length, block):
    """What a careful reader takes from the slot: all entries, or nothing."""
    if length > size - 5:
        return []
    return parse(block[:length]) or []


def run_reader(region, count):
    proc = subprocess.Popen([PEER, "read", region.name, str(region.size), str(count)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=peer_env())
    assert proc.stdout.readline().strip() == "ready", proc.stderr.read()
    region.peer = proc
    return proc


def reader_output(proc):
    out, err = proc.communicate(timeout=DEADLINE + 10)
    messages = []
    for line in out.splitlines():
        mtype, hexa = line.split(":")
        messages.append((int(mtype), bytes.fromhex(hexa)))
    return proc.returncode, messages, err


def start_writer(region, per_block, pause_ms, messages):
    proc = subprocess.Popen([PEER, "write", region.name, str(region.size), str(per_block), str(pause_ms)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=peer_env())
    proc.stdin.write("".join("%d:%s\n" % (t, p.hex()) for t, p in messages))
    proc.stdin.close()
    region.peer = proc
    return proc


def finish_writer(proc):
    code = proc.wait(timeout=DEADLINE + 10)
    out, err = proc.stdout.read(), proc.stderr.read()
    proc.stdout.close()
    proc.stderr.close()
    return code, out, err


def take_messages(region, count):
    """Takes blocks until `count` messages arrived; returns them and the block sizes."""
    got, counts = [], []
    while len(got) < count:
        region.wait_flag(1)
        block = region.take()
        counts.append(len(block))
        got.extend(block)
    return got, counts


class CppWriterToPython(unittest.TestCase):
    CASES = [
        # (what, region size, max per block, payload lengths, blocks as counts)
        ("one per block", 1000, 1, [10, 10, 10], [1, 1, 1]),
        ("nine of 106 bytes fit 995", 1000, 10, [100] * 20, [9, 9, 2]),
        ("empty payloads", 11, 4, [0, 0, 0], [1, 1, 1]),
        ("walk ends at first misfit", 116, 5, [50, 50, 10], [1, 2]),
        ("many small in one block", 4096, 1000, [1] * 300, [300]),
    ]

    def test_blocks_match_independent_parser(self):
        for what, size, per_block, lengths, blocks in self.CASES:
            with self.subTest(what):
                region = Region(size)
                try:
                    rng = random.Random(what)
                    sent = [(rng.randrange(0x10000), bytes(rng.randrange(256) for _ in range(n)))
                            for n in lengths]
                    proc = start_writer(region, per_block, 200, sent)
                    got, counts = take_messages(region, len(sent))
                    code, out, err = finish_writer(proc)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(out, "")
                    self.assertEqual(got, sent)
                    self.assertEqual(counts, blocks)
                finally:
                    region.close()

    def test_message_too_large_is_refused(self):
        size = 100  # 95 for the block: 89 payload bytes at most
        region = Region(size)
        try:
            sent = [(1, b"\xaa" * 90), (2, b"\xbb" * 89), (3, b"\xcc" * 4000), (4, b"")]
            proc = start_writer(region, 1, 5, sent)
            got, _ = take_messages(region, 2)
            code, out, err = finish_writer(proc)
            self.assertEqual(code, 0, err)
            self.assertEqual(out.splitlines(), ["refused 0", "refused 2"])
            self.assertEqual(got, [sent[1], sent[3]])
        finally:
            region.close()


class PythonWriterToCpp(unittest.TestCase):
    def test_blocks_reach_the_reader(self):
        size = 4096
        blocks = [
            [(0, b""), (0xFFFF, b"\xff" * 7)],
            [(7, bytes(range(256)) * 3)],
            [(i, bytes([i]) * i) for i in range(1, 40)],
            [(0x1234, b"x" * (size - 5 - 6))],  # fills the region exactly
            [(9, b"")],
        ]
        region = Region(size)
        try:
            expected = [m for block in blocks for m in block]
            proc = run_reader(region, len(expected))
            for block in blocks:
                data = b"".join(entry(t, p) for t, p in block)
                region.store(len(data), data)
            code, got, err = reader_output(proc)
            self.assertEqual(code, 0, err)
            self.assertEqual(got, expected)
        finally:
            region.close()


class DamagedBlocksFromPython(unittest.TestCase):
    SIZE = 4096  # one page: a length past it points outside the mapping

    def cases(self):
        cap = self.SIZE - 5
        good = entry(5, b"abc")
        return [
            ("block length one past the region", cap + 1, good),
            ("block length all ones", 0xFFFFFFFF, good),
            ("block length of a huge region", 0x7FFFFFFF, good),
            ("entry header cut", 3, good),
            ("payload past block", len(good), entry(5, b"abc", 4)),
            ("payload all ones", len(good), entry(5, b"abc", 0xFFFFFFFF)),
            ("payload past the region", len(good), entry(5, b"abc", cap)),
            ("second payload past block", 2 * len(good), good + entry(6, b"abc", 200)),
            ("trailing bytes", len(good) + 5, good + b"\0" * 5),
        ]

    def test_damaged_blocks_are_dropped(self):
        region = Region(self.SIZE)
        try:
            sentinel = entry(0xBEEF, b"end")
            proc = run_reader(region, 1)
            for _, length, data in self.cases():
                region.store(length, data)
                region.wait_flag(0)
            region.store(len(sentinel), sentinel)
            code, got, err = reader_output(proc)
            self.assertEqual(code, 0, err)
            self.assertEqual(got, [(0xBEEF, b"end")])
        finally:
            region.close()

    def test_random_damage_matches_the_independent_rule(self):
        rng = random.Random(1125)
        size = self.SIZE
        rounds = []
        for _ in range(400):
            entries = [entry(rng.randrange(0x10000), bytes(rng.randrange(256) for _ in range(rng.randrange(40))))
                       for _ in range(rng.randrange(1, 6))]
            data = bytearray(b"".join(entries))
            length = len(data)
            choice = rng.randrange(4)
            if choice == 1 and data:  # one payload or type field damaged
                at = rng.randrange(max(1, len(data) - 4))
                struct.pack_into("=I", data, at, rng.choice([0, 1, 5, 255, 0xFFFF, 0xFFFFFFFF, rng.getrandbits(32)]))
            elif choice == 2:  # block length damaged
                length = rng.choice([0, 1, 5, length - 1, length + 1, size - 5, size - 4, 0xFFFFFFFF,
                                     rng.getrandbits(32), rng.randrange(size)])
                length = max(0, length)
            elif choice == 3:  # noise
                data = bytearray(rng.getrandbits(8) for _ in range(rng.randrange(1, 64)))
                length = rng.choice([len(data), rng.randrange(size - 4), rng.getrandbits(32)])
            rounds.append((length, bytes(data)))
        # Predict from a copy of the region: bytes left from earlier blocks count when a
        # length reaches past the data just stored.
        shadow = bytearray(size)
        expected = []
        for length, data in rounds:
            shadow[5:5 + len(data)] = data
            expected.extend(accepted(size, length, bytes(shadow[5:])))
        expected.append((0xBEEF, b"end"))
        self.assertGreater(len(expected), 50)
        self.assertLess(len(expected), sum(len(parse(d) or []) for _, d in rounds))

        region = Region(size)
        try:
            proc = run_reader(region, len(expected))
            for length, data in rounds:
                region.store(length, data)
            sentinel = entry(0xBEEF, b"end")
            region.store(len(sentinel), sentinel)
            code, got, err = reader_output(proc)
            self.assertEqual(code, 0, err)
            self.assertEqual(got, expected)
        finally:
            region.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
