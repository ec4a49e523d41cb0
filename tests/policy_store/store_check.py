#!/usr/bin/python3
"""The tunnel service's policy store against a reader and writer written from its format:
MD5-derived key, zelk2 in CBC mode under a zero IV (the reference cipher), the check block
with its CRC and padding count, the body head with the data length.

    store_check.py PEER ZELK_REFERENCE_DIR
"""

import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, sys.argv[2])
import zelk_reference as zelk  # noqa: E402

RECORD = 944
MAGIC = b"Sec4Arc\0"
FACTORY = "Tq8Lm3Wz6Rk1Np9Vx4Hd7Gs2Jc5Bf0"


def crc_table():
    table = []
    for i in range(256):
        v = i
        for _ in range(8):
            v = (v >> 1) ^ 0xEDB88320 if v & 1 else v >> 1
        table.append(v)
    return table


TABLE = crc_table()


def crc(data):
    v = 0xFFFFFFFF
    for b in data:
        v = (v >> 8) ^ TABLE[(v ^ b) & 0xFF]
    return v  # no final inversion


def keys(password):
    half = hashlib.md5(password.encode()).digest()
    key = half + half
    return key, hashlib.md5(key).digest()


def cbc(key, data, decrypt):
    rk = zelk.zelk2_round_keys(key)
    prev = bytes(16)
    out = bytearray()
    for i in range(0, len(data), 16):
        block = data[i:i + 16]
        if decrypt:
            plain = bytes(a ^ b for a, b in zip(zelk.zelk2_decrypt(rk, block), prev))
            out += plain
            prev = block
        else:
            prev = zelk.zelk2_encrypt(rk, bytes(a ^ b for a, b in zip(block, prev)))
            out += prev
    return bytes(out)


def write_store(records, password):
    body = struct.pack("<I", len(records)) + bytes(8) + records
    padding = (16 - len(body) % 16) % 16
    check = struct.pack("<IB", crc(body), padding) + bytes(11)
    key, key_hash = keys(password)
    encrypted = cbc(key, check + body + bytes(padding), False)
    size = 16 + len(encrypted)
    return MAGIC + struct.pack("<H", 701) + key_hash[:2] + struct.pack("<I", size) + encrypted


def read_store(image, password):
    assert image[:8] == MAGIC, "magic"
    assert struct.unpack("<H", image[8:10])[0] == 701, "format number"
    size = struct.unpack("<I", image[12:16])[0]
    assert size == len(image) and size % 16 == 0, "size field"
    key, key_hash = keys(password)
    assert image[10:12] == key_hash[:2], "password check"
    plain = cbc(key, image[16:size], True)
    stored_crc, padding = struct.unpack("<IB", plain[:5])
    assert plain[5:16] == bytes(11), "check block zeros"
    body = plain[16:len(plain) - padding]
    assert padding < 16 and plain[len(plain) - padding:] == bytes(padding), "padding"
    assert crc(body) == stored_crc, "crc"
    length = struct.unpack("<I", body[:4])[0]
    assert body[4:12] == bytes(8) and length == len(body) - 12, "body head"
    return body[12:]


def random_records(rng, count):
    return bytes(rng.getrandbits(8) for _ in range(count * RECORD))


# The peer carries its own sanitizer runtime when built with one.
PEER_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def run_peer(*args, data=None):
    return subprocess.run([sys.argv[1], *args], input=data, capture_output=True, check=True, env=PEER_ENV)


def main():
    rng = random.Random(20261231)
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "modern_policy.ini")
        for count, password in ((1, FACTORY), (3, FACTORY), (17, "another, longer password!")):
            records = random_records(rng, count)
            # Ours writes, the reference reads.
            run_peer("write", path, password, data=records)
            with open(path, "rb") as f:
                image = f.read()
            expected_size = (count * RECORD + 27) // 16 * 16 + 32
            if len(image) != expected_size or read_store(image, password) != records:
                print(f"FAIL: our store of {count} records does not read back in the reference")
                failures += 1
            # The reference writes, ours reads.
            records = random_records(rng, count)
            with open(path, "wb") as f:
                f.write(write_store(records, password))
            result = run_peer("read", path, password)
            if result.stdout != records:
                print(f"FAIL: the reference store of {count} records does not read back in ours")
                failures += 1
            wrong = run_peer("read", path, password + "x")
            if wrong.stdout:
                print("FAIL: a store opened under the wrong password")
                failures += 1
    passed = 9 - failures
    print(f"{passed} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
