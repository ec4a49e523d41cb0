#!/usr/bin/python3
"""Checks libcrlib.so, loaded with ctypes, against python-cryptography and hashlib/hmac
on random keys and messages, and against models written here of the library's own
modes (OLDCTR, RAZ with its key-selection register, the block-cipher MAC)."""
import ctypes
import hashlib
import hmac
import os
import random
import sys
import warnings

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

warnings.filterwarnings("ignore")

GET, SET = 1, 2
CMD_KEY_LENGTH, CMD_MODE, CMD_IV, CMD_KEY, CMD_FUNCTION = 1, 3, 4, 5, 6
CMD_KEY_STORE, CMD_SEED, CMD_SEGMENT = 10, 12, 19
ECB, CBC, CFB, OFB, RAZ, CTR, OLDCTR = 1, 2, 3, 4, 5, 6, 7
ENCRYPT, DECRYPT, HASH, MAC = 1, 2, 7, 8

lib = ctypes.CDLL(sys.argv[1])
lib.CryptoOpen.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p]
lib.CryptoClose.argtypes = [ctypes.c_void_p]
lib.CryptoControl.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p,
                              ctypes.POINTER(ctypes.c_int32)]
lib.CryptoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32,
                                ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_int32)]
libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]

SEED = int(sys.argv[2]) if len(sys.argv) > 2 else int.from_bytes(os.urandom(4), "big")
rng = random.Random(SEED)
failures = []


def rand(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


class Handle:
    def __init__(self, name):
        self.h = ctypes.c_void_p()
        assert lib.CryptoOpen(ctypes.byref(self.h), name.encode()) == 1, name
        self.keep = []

    def close(self):
        assert lib.CryptoClose(self.h) == 1

    def set_int(self, command, value):
        v = ctypes.c_int32(value)
        n = ctypes.c_int32(4)
        status = lib.CryptoControl(self.h, SET, command, ctypes.byref(v), ctypes.byref(n))
        assert status == 1, (command, value, status)

    def set_bytes(self, command, data, keep=False):
        buf = ctypes.create_string_buffer(data, len(data))
        if keep:
            self.keep.append(buf)
        n = ctypes.c_int32(len(data))
        status = lib.CryptoControl(self.h, SET, command, buf, ctypes.byref(n))
        assert status == 1, (command, status)

    def run(self, data):
        out = ctypes.c_void_p()
        n = ctypes.c_int32()
        buf = ctypes.create_string_buffer(data, len(data)) if data else None
        status = lib.CryptoTransform(self.h, buf, len(data), ctypes.byref(out), ctypes.byref(n))
        assert status == 1, status
        if not out.value:
            return b""
        result = ctypes.string_at(out.value, n.value)
        libc.free(out)
        return result


def check(what, got, want):
    if got != want:
        failures.append("%s: got %s want %s" % (what, got.hex(), want.hex()))


def cipher_handle(name, key, mode, function, iv=None, segment=None):
    h = Handle(name)
    h.set_bytes(CMD_KEY, key)
    if iv is not None:
        h.set_bytes(CMD_IV, iv)
    h.set_int(CMD_MODE, mode)
    if segment is not None:
        h.set_int(CMD_SEGMENT, segment)
    h.set_int(CMD_FUNCTION, function)
    return h


def reference(algorithm, mode, data, encrypt):
    c = Cipher(algorithm, mode)
    op = c.encryptor() if encrypt else c.decryptor()
    return op.update(data) + op.finalize()


def check_standard_modes():
    for name, key_lengths, block, make in (
            ("aes", (16, 24, 32), 16, algorithms.AES),
            ("aes256", (32,), 16, algorithms.AES),
            ("3des", (8, 16, 24), 8, algorithms.TripleDES),
            ("des", (8,), 8, algorithms.TripleDES)):
        for key_length in key_lengths:
            for _ in range(20):
                key = rand(key_length)
                iv = rand(block)
                blocks = rng.randint(1, 40)
                data = rand(block * blocks)
                cases = [(ECB, None, modes.ECB()), (CBC, None, modes.CBC(iv)),
                         (OFB, None, modes.OFB(iv)), (CFB, block, modes.CFB(iv)),
                         (CFB, None, modes.CFB8(iv))]
                if block == 16:
                    cases.append((CTR, None, modes.CTR(iv)))
                for mode, segment, ref_mode in cases:
                    for function in (ENCRYPT, DECRYPT):
                        h = cipher_handle(name, key, mode, function,
                                          None if mode == ECB else iv, segment)
                        # Split at a block boundary: the chaining state carries over.
                        cut = block * rng.randint(0, blocks)
                        got = h.run(data[:cut]) + h.run(data[cut:])
                        h.close()
                        want = reference(make(key), ref_mode, data, function == ENCRYPT)
                        check("%s/%d mode %d segment %s function %d" %
                              (name, key_length, mode, segment, function), got, want)


def check_digests_and_hmac():
    for name, ref in (("md5", hashlib.md5), ("sha1", hashlib.sha1), ("sha256", hashlib.sha256)):
        for _ in range(50):
            data = rand(rng.randint(1, 3000))
            h = Handle(name)
            cut = rng.randint(0, len(data) - 1)
            h.run(data[:cut] if cut else data)
            if cut:
                h.run(data[cut:])
            check(name + " hash", h.run(b""), ref(data).digest())
            h.close()

            key = rand(rng.choice([0, 1, 16, 20, 63, 64, 65, 100, 200]))
            h = Handle(name)
            h.set_int(CMD_FUNCTION, MAC)
            if key:
                h.set_bytes(CMD_KEY, key)
            for _ in range(2):
                message = rand(rng.randint(1, 1500))
                h.run(message)
                check(name + " hmac key %d" % len(key), h.run(b""),
                      hmac.new(key, message, ref).digest())
            h.close()


def aes_block(key, block):
    return reference(algorithms.AES(key), modes.ECB(), block, True)


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


TAPS = [0x03707344, 0x13198A2E, 0x85A308D3, 0x243F6A88]


class Register:
    def __init__(self, seed):
        self.w = [int.from_bytes(seed[4 * k:4 * k + 4], "little") for k in range(4)]
        for _ in range(128):
            self.clock()

    def clock(self):
        value = sum(self.w[k] << (32 * k) for k in range(4))
        out = value & 1
        if out:
            value ^= sum(TAPS[k] << (32 * k) for k in range(4))
        value >>= 1
        if out:
            value |= 1 << 127
        self.w = [(value >> (32 * k)) & 0xFFFFFFFF for k in range(4)]

    def draw(self, store, count):
        result = bytearray()
        for _ in range(count):
            self.clock()
            result.append(store[self.w[0] % len(store)])
        return bytes(result)


def check_own_modes():
    for _ in range(30):
        key = rand(16)
        iv = rand(16)
        data = rand(rng.randint(1, 200))

        # OLDCTR: K = E(IV); per block K = E(K + 1, little-endian), data XOR K.
        k = aes_block(key, iv)
        want = b""
        for at in range(0, len(data), 16):
            k = aes_block(key, ((int.from_bytes(k, "little") + 1) % (1 << 128)).to_bytes(16, "little"))
            want += xor(data[at:at + 16], k)
        h = cipher_handle("aes", key, OLDCTR, ENCRYPT, iv)
        check("oldctr", h.run(data), want)
        h.close()

        # RAZ: K = 16 drawn key-store bytes; per block K = E(K XOR drawn), data XOR K.
        store = rand(4096)
        seed = rand(16)
        reg = Register(seed)
        k = reg.draw(store, 16)
        want = b""
        for at in range(0, len(data), 16):
            k = aes_block(key, xor(k, reg.draw(store, 16)))
            want += xor(data[at:at + 16], k)
        h = Handle("aes")
        h.set_bytes(CMD_KEY, key)
        h.set_bytes(CMD_KEY_STORE, store, keep=True)
        h.set_bytes(CMD_SEED, seed)
        h.set_int(CMD_MODE, RAZ)
        check("raz", h.run(data), want)
        h.close()

        # Block-cipher MAC: CBC over the blocks that start before the data's end, of the data
        # padded with 0xFF and its length (4 bytes, little-endian) at the end of the padding.
        n = len(data)
        r = n % 16
        padded_length = n - r + 16 if r + 4 < 16 else n - r + 32
        padded = bytearray(b"\xff" * padded_length)
        padded[:n] = data
        padded[-4:] = n.to_bytes(4, "little")
        v = bytes(16)
        for at in range(0, n, 16):
            v = aes_block(key, xor(v, bytes(padded[at:at + 16])))
        h = Handle("aes")
        h.set_bytes(CMD_KEY, key)
        h.set_int(CMD_FUNCTION, MAC)
        h.run(data)
        check("block mac of %d bytes" % n, h.run(b""), v)
        h.close()


def main():
    assert lib.CryptoPluginInit() == 1
    check_standard_modes()
    check_digests_and_hmac()
    check_own_modes()
    assert lib.CryptoPluginFini() == 1
    for failure in failures[:20]:
        print(failure)
    print("%d mismatches (seed %d)" % (len(failures), SEED))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
