#!/usr/bin/python3
"""Reader and writer of the 65,536-byte virtual token file, written from the file format alone.

    virtual_token_file.py make-fixture PATH    writes the frozen fixture (fixed seed, salt, name,
                                               serial and PIN, random areas from a fixed seed)
"""

import hashlib
import random
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

FILE_SIZE = 65536
NAME, NAME_SIZE = 4, 32
SERIAL, SERIAL_SIZE = 36, 16
SALT, SALT_SIZE = 52, 64
AUTO_LOGIN, AUTO_LOGIN_SIZE = 124, 50
PIN_CHECK = 174
CHECKSUM = 492
HEADER = 512
SLOTS, SLOT_SIZE, SLOT_COUNT = 512, 32, 72
DEVELOPER, DEVELOPER_SIZE = 2816, 8192
USER, USER_SIZE = 11008, 32768
FREE, FREE_SIZE = 43776, 21760
PIN_CHECK_CONSTANT = b"QVT1"
ITERATIONS = 100000

FIXTURE = dict(rng_seed=20261231, seed_byte=0xA7, salt=bytes(range(0x40, 0x80)),
               name="Fixture token", serial=bytes.fromhex("000102030405060708090A0B0C0D0E0F"),
               pin="1234")


class FormatError(Exception):
    pass


def mess(start, data):
    return bytes(b ^ ((start + i) & 0xFF) for i, b in enumerate(data))


def session_key(pin, salt):
    return hashlib.pbkdf2_hmac("sha1", pin.encode("utf-8"), salt, ITERATIONS, 32)


def ctr(key, offset, data):
    """AES-256-CTR with the counter equal to the file's 16-byte block number."""
    lead = offset % 16
    iv = bytes(8) + (offset // 16).to_bytes(8, "big")
    enc = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
    out = enc.update(bytes(lead) + data) + enc.finalize()
    return out[lead:]


def pin_check(key):
    return bytes(a ^ b for a, b in zip(PIN_CHECK_CONSTANT, key[:4]))


def auto_login_record(pin, key):
    padder = padding.PKCS7(128).padder()
    plain = padder.update(pin.encode("utf-8")) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).encryptor()
    ct = enc.update(plain) + enc.finalize()
    return (bytes([1, len(ct)]) + ct).ljust(AUTO_LOGIN_SIZE, b"\0")


def write(path, pin, serial, name="", seed_byte=None, salt=None, rng=None,
          slots=None, developer=None, user=None, free=None, auto_login=None):
    """Writes a file. Areas not given are random (from rng); slots is a list of 72 32-byte keys."""
    rng = rng or random.Random()
    rand = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    seed = rng.getrandbits(8) if seed_byte is None else seed_byte
    salt = rand(SALT_SIZE) if salt is None else salt
    key = session_key(pin, salt)
    header = bytearray(HEADER)
    header[0] = seed
    header[1:3] = b"VT"
    header[3] = 1
    encoded_name = name.encode("utf-8")
    assert len(encoded_name) <= 31
    header[NAME:NAME + len(encoded_name)] = encoded_name
    header[SERIAL:SERIAL + SERIAL_SIZE] = serial
    header[SALT:SALT + SALT_SIZE] = salt
    if auto_login is not None:
        header[AUTO_LOGIN:AUTO_LOGIN + AUTO_LOGIN_SIZE] = auto_login_record(*auto_login)
    header[PIN_CHECK:PIN_CHECK + 4] = pin_check(key)
    header[1:] = mess((seed + 1) & 0xFF, bytes(header[1:]))
    header[CHECKSUM:CHECKSUM + 20] = hashlib.sha1(bytes(header[:CHECKSUM])).digest()
    slot_bytes = b"".join(slots) if slots is not None else rand(SLOT_COUNT * SLOT_SIZE)
    developer = rand(DEVELOPER_SIZE) if developer is None else developer
    user = rand(USER_SIZE) if user is None else user
    free = rand(FREE_SIZE) if free is None else free
    body = (ctr(key, SLOTS, slot_bytes) + mess((seed + DEVELOPER) & 0xFF, developer)
            + ctr(key, USER, user) + mess((seed + FREE) & 0xFF, free))
    data = bytes(header) + body
    assert len(data) == FILE_SIZE
    with open(path, "wb") as f:
        f.write(data)
    return dict(slots=[slot_bytes[i * 32:(i + 1) * 32] for i in range(SLOT_COUNT)],
                developer=developer, user=user, free=free)


class VirtualTokenFile:
    """An opened file; login(pin) unlocks the key slots and user memory."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if len(self.data) != FILE_SIZE:
            raise FormatError("size")
        if hashlib.sha1(self.data[:CHECKSUM]).digest() != self.data[CHECKSUM:HEADER]:
            raise FormatError("checksum")
        self.seed = self.data[0]
        self.header = bytes([self.seed]) + mess((self.seed + 1) & 0xFF, self.data[1:HEADER])
        if self.header[1:3] != b"VT":
            raise FormatError("magic")
        if self.header[3] != 1:
            raise FormatError("version")
        self.key = None

    def field(self, offset, size):
        return self.header[offset:offset + size]

    @property
    def name(self):
        return self.field(NAME, NAME_SIZE).split(b"\0")[0].decode("utf-8")

    @property
    def serial(self):
        return self.field(SERIAL, SERIAL_SIZE)

    def login(self, pin):
        key = session_key(pin, self.field(SALT, SALT_SIZE))
        if pin_check(key) != self.field(PIN_CHECK, 4):
            raise FormatError("PIN is incorrect")
        self.key = key

    def slot(self, i):
        offset = SLOTS + SLOT_SIZE * i
        return ctr(self.key, offset, self.data[offset:offset + SLOT_SIZE])

    def user(self):
        return ctr(self.key, USER, self.data[USER:USER + USER_SIZE])

    def developer(self):
        return mess((self.seed + DEVELOPER) & 0xFF, self.data[DEVELOPER:DEVELOPER + DEVELOPER_SIZE])

    def free(self):
        return mess((self.seed + FREE) & 0xFF, self.data[FREE:FREE + FREE_SIZE])

    def auto_login(self):
        record = self.field(AUTO_LOGIN, AUTO_LOGIN_SIZE)
        return record

    def auto_login_pin(self, key):
        record = self.auto_login()
        if record[0] == 0:
            return None
        n = record[1]
        dec = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
        plain = dec.update(record[2:2 + n]) + dec.finalize()
        unpadder = padding.PKCS7(128).unpadder()
        return (unpadder.update(plain) + unpadder.finalize()).decode("utf-8")


def make_fixture(path):
    f = FIXTURE
    return write(path, f["pin"], f["serial"], f["name"], seed_byte=f["seed_byte"], salt=f["salt"],
                 rng=random.Random(f["rng_seed"]))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make-fixture":
        make_fixture(sys.argv[2])
    else:
        sys.exit(__doc__)
