#!/usr/bin/python3
"""Frames written and read by an independent peer: headers with struct, bodies with python3-lz4,
encryption with the reference Zelk2 in CBC mode under a zero IV with PKCS#7 padding.

    frame_interop.py FRAME_PEER ZELK_REFERENCE
"""

import importlib.util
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


def run(peer, data, compress, key_in=b"", key_out=b""):
    return subprocess.run([peer, "1" if compress else "0", key_in.hex(), key_out.hex()], input=data,
                          capture_output=True, timeout=60, env=PEER_ENV)


def load_zelk(path):
    module_spec = importlib.util.spec_from_file_location("zelk_reference", path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


def encrypt(zelk, key, body):
    pad = 16 - len(body) % 16
    return zelk.run_mode("zelk2", "CBC", key, bytes(16), body + bytes([pad]) * pad)


def decrypt(zelk, key, body):
    plain = zelk.run_mode("zelk2", "CBC", key, bytes(16), body, decrypt=True)
    pad = plain[-1]
    if not 1 <= pad <= 16 or plain[-pad:] != bytes([pad]) * pad:
        raise ValueError("bad padding")
    return plain[:-pad]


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


def check_encryption(check, peer, zelk):
    key = bytes(range(0x40, 0x60))
    for size in (0, 1, 15, 16, 17, 300, 2049):
        data = payload(size, 100 + size)
        for compress in (False, True):
            what = f"{size} {'lz4+' if compress else ''}zelk2"
            plain_body = lz4.block.compress(data) if compress else data

            # Ours, opened here: the ciphertext covers the raw length and the block.
            result = run(peer, frame(25, 0, data), compress, b"", key)
            check(result.returncode == 0, f"{what}: refused: {result.stderr!r}")
            if result.returncode == 0:
                length, kind, flags, _, body = split(result.stdout)
                check(length == len(result.stdout) and len(body) % 16 == 0, f"{what}: length {length}")
                check(flags == (3 if compress else 1), f"{what}: flags {flags}")
                try:
                    opened = decrypt(zelk, key, body)
                    got = lz4.block.decompress(opened) if compress else opened
                    check(got == data, f"{what}: payload differs")
                except Exception as error:
                    check(False, f"{what}: {error}")

            # Sealed here, opened by us.
            sealed = encrypt(zelk, key, plain_body)
            result = run(peer, frame(25, 3 if compress else 1, sealed), False, key, b"")
            check(result.returncode == 0, f"{what}: ours refused python's: {result.stderr!r}")
            if result.returncode == 0:
                length, kind, flags, _, out = split(result.stdout)
                check((length, flags, out) == (14 + size, 0, data), f"{what}: read back differs")

    # Whole blocks whose last byte is no PKCS#7 padding.
    bad = zelk.run_mode("zelk2", "CBC", key, bytes(16), bytes(15) + b"\x00")
    result = run(peer, frame(25, 1, bad), False, key, b"")
    check(result.returncode == 1 and b"does not decrypt" in result.stderr, f"bad padding: {result.stderr!r}")


def main(peer, zelk_path):
    check = Check()
    check_encryption(check, peer, load_zelk(zelk_path))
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
    sys.exit(main(sys.argv[1], sys.argv[2]))
