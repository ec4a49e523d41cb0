#!/usr/bin/python3
"""Frames written and read by an independent peer: headers with struct, bodies with python3-lz4.

    frame_interop.py FRAME_PEER
"""

import os
import random
import struct
import subprocess
import sys
import time

import lz4.block

HEADER = struct.Struct("<IBBq")
SIZES = [0, 1, 15, 16, 17, 2047, 2048, 2049, 70000, 1024 * 1024]


def payload(size, seed):
    rng = random.Random(seed)
    parts = []
    while sum(map(len, parts)) < size:
        if rng.random() < 0.5:
            parts.append(bytes([rng.randrange(256)]) * rng.randrange(1, 300))
        else:
            parts.append(rng.randbytes(rng.randrange(1, 300)))
    return b"".join(parts)[:size]


def frame(kind, flags, body, timestamp=0x0102030405060708):
    return HEADER.pack(HEADER.size + len(body), kind, flags, timestamp) + body


# The peer is a program of its own: the sanitizer runtime preloaded for Python must not reach it.
PEER_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def run(peer, data, compress):
    return subprocess.run([peer, "1" if compress else "0"], input=data, capture_output=True, timeout=60,
                          env=PEER_ENV)


def split(data):
    length, kind, flags, timestamp = HEADER.unpack_from(data)
    return length, kind, flags, timestamp, data[HEADER.size:]


class Check:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def __call__(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL:", what)


def main(peer):
    check = Check()
    for size in SIZES:
        data = payload(size, size)

        # Our compressed body is python's block with its stored size: raw length, then the block.
        before = int(time.time() * 1000)
        result = run(peer, frame(19, 0, data), True)
        after = int(time.time() * 1000)
        check(result.returncode == 0, f"{size}: plain frame refused: {result.stderr!r}")
        if result.returncode == 0:
            length, kind, flags, timestamp, body = split(result.stdout)
            check(length == len(result.stdout), f"{size}: length {length} for {len(result.stdout)} bytes")
            check((kind, flags) == (19, 2), f"{size}: type {kind} flags {flags}")
            check(before <= timestamp <= after, f"{size}: timestamp {timestamp} not in [{before}, {after}]")
            check(struct.unpack_from("<I", body)[0] == size, f"{size}: raw length field")
            check(lz4.block.decompress(body) == data, f"{size}: python cannot read our LZ4 body")

        # Python's blocks, fast and high compression, read by us.
        for mode in ("default", "fast", "high_compression"):
            body = lz4.block.compress(data, mode=mode, store_size=True)
            result = run(peer, frame(31, 2 | 0x40, body), False)
            check(result.returncode == 0, f"{size} {mode}: python's frame refused: {result.stderr!r}")
            if result.returncode == 0:
                length, kind, flags, timestamp, out = split(result.stdout)
                check((length, kind, flags) == (14 + size, 31, 0x40), f"{size} {mode}: header {length} {kind} {flags}")
                check(out == data, f"{size} {mode}: payload differs")

    # A block that yields fewer bytes than announced, and one whose length is cut.
    data = payload(5000, 7)
    block = lz4.block.compress(data, store_size=False)
    for name, body in (("announces more", struct.pack("<I", 5001) + block),
                       ("announces less", struct.pack("<I", 4999) + block),
                       ("cut block", struct.pack("<I", 5000) + block[:-3]),
                       ("no length", b"\x01\x02")):
        result = run(peer, frame(19, 2, body), False)
        check(result.returncode == 1, f"{name}: accepted")
        check(b"Protocol error" in result.stderr, f"{name}: reason {result.stderr!r}")

    print(f"{check.passed} passed, {check.failed} failed")
    return 1 if check.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
