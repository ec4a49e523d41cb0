#!/usr/bin/python3
"""Reference Zelk2 and Zelk128, written from the cipher descriptions and the published sources
of their constants (not from the C++ code), checked against the frozen known answers.

    zelk_reference.py VECTORS [LIBCRLIB]

With the path of the shared cipher library it also compares "zelk2fast", "zelk2" and "zelk"
on random keys and data, in ECB and CBC, through the library's handle interface.
"""

import ctypes
import hashlib
import os
import random
import sys

MASK32 = 0xFFFFFFFF


# ---------------------------------------------------------------------------------------------
# Constants, derived from their sources.

def gf_mul(a, b):
    """Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197 section 4.2)."""
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        if a & 0x100:
            a ^= 0x11B
        b >>= 1
    return r


def aes_sbox():
    """FIPS-197 section 5.1.1: multiplicative inverse, then the affine map with 0x63."""
    inverse = [0] * 256
    for a in range(1, 256):
        for b in range(1, 256):
            if gf_mul(a, b) == 1:
                inverse[a] = b
                break
    box = []
    for x in range(256):
        b = inverse[x]
        s = 0
        for i in range(8):
            bit = (b >> i) ^ (b >> ((i + 4) % 8)) ^ (b >> ((i + 5) % 8)) \
                ^ (b >> ((i + 6) % 8)) ^ (b >> ((i + 7) % 8)) ^ (0x63 >> i)
            s |= (bit & 1) << i
        box.append(s)
    return box


def invert(table):
    inv = [0] * len(table)
    for i, v in enumerate(table):
        inv[v] = i
    return inv


def pi_fraction_words(count):
    """The first 32*count bits of the fractional part of pi (Machin's formula)."""
    bits = 32 * count + 64
    one = 1 << bits

    def arctan_inv(n):
        total, term, k, sign = 0, one // n, 1, 1
        while term:
            total += sign * (term // k)
            term //= n * n
            k += 2
            sign = -sign
        return total

    pi = 16 * arctan_inv(5) - 4 * arctan_inv(239)
    fraction = (pi - 3 * one) >> 64
    return [(fraction >> (32 * (count - 1 - i))) & MASK32 for i in range(count)]


def zelk128_substitution(i):
    """Fisher-Yates over 0..255 fed by SHA-256("Zelk128 substitution <i>" || counter)."""
    label = ("Zelk128 substitution %d" % i).encode("ascii")
    stream = bytearray()
    state = {"counter": 0, "pos": 0}

    def next_byte():
        if state["pos"] == len(stream):
            stream.extend(hashlib.sha256(label + state["counter"].to_bytes(4, "big")).digest())
            state["counter"] += 1
        b = stream[state["pos"]]
        state["pos"] += 1
        return b

    perm = list(range(256))
    for j in range(255, 0, -1):
        n = j + 1
        limit = 256 - 256 % n
        r = next_byte()
        while r >= limit:
            r = next_byte()
        k = r % n
        perm[j], perm[k] = perm[k], perm[j]
    return perm


S = aes_sbox()
INV_S = invert(S)
# PRESENT S-box (Bogdanov et al., CHES 2007, Table 1).
N = [0xC, 0x5, 0x6, 0xB, 0x9, 0x0, 0xA, 0xD, 0x3, 0xE, 0xF, 0x8, 0x4, 0x7, 0x1, 0x2]
INV_N = invert(N)
C = pi_fraction_words(4)
ZELK128_BOXES = [zelk128_substitution(i) for i in range(10)]
ZELK128_INV_BOXES = [invert(b) for b in ZELK128_BOXES]

MIX_ROWS = [[2, 3, 1, 1], [1, 2, 3, 1], [1, 1, 2, 3], [3, 1, 1, 2]]          # FIPS-197 5.1.3
INV_MIX_ROWS = [[14, 11, 13, 9], [9, 14, 11, 13], [13, 9, 14, 11], [11, 13, 9, 14]]  # 5.3.3


# ---------------------------------------------------------------------------------------------
# Zelk2: block = four big-endian column words; byte b3 is the most significant.

def word_bytes(w):
    return [(w >> 24) & 255, (w >> 16) & 255, (w >> 8) & 255, w & 255]  # b3, b2, b1, b0


def bytes_word(b):
    return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]


def mix_word(w, rows):
    a = word_bytes(w)
    out = []
    for row in rows:
        v = 0
        for coefficient, byte in zip(row, a):
            v ^= gf_mul(coefficient, byte)
        out.append(v)
    return bytes_word(out)


def sub_word(w, box):
    return bytes_word([box[b] for b in word_bytes(w)])


def row_shift(x):
    """y_j: b3 from x_j, b2 from x_(j-1), b1 from x_(j-2), b0 from x_(j-3)."""
    return [bytes_word([word_bytes(x[j])[0], word_bytes(x[(j - 1) % 4])[1],
                        word_bytes(x[(j - 2) % 4])[2], word_bytes(x[(j - 3) % 4])[3]])
            for j in range(4)]


def inv_row_shift(x):
    return [bytes_word([word_bytes(x[j])[0], word_bytes(x[(j + 1) % 4])[1],
                        word_bytes(x[(j + 2) % 4])[2], word_bytes(x[(j + 3) % 4])[3]])
            for j in range(4)]


def full_round(x):
    return row_shift([mix_word(sub_word(w, S), MIX_ROWS) for w in x])


def inv_full_round(x):
    return [sub_word(mix_word(w, INV_MIX_ROWS), INV_S) for w in inv_row_shift(x)]


def nibble_layer(x, table):
    """Bit i of x0..x3 forms a 4-bit value, x0's bit most significant."""
    y = [0, 0, 0, 0]
    for i in range(32):
        v = 0
        for j in range(4):
            v = (v << 1) | ((x[j] >> i) & 1)
        v = table[v]
        for j in range(4):
            y[j] |= ((v >> (3 - j)) & 1) << i
    return y


def xor_group(a, b):
    return [p ^ q for p, q in zip(a, b)]


def block_words(block):
    return [int.from_bytes(block[4 * j:4 * j + 4], "big") for j in range(4)]


def words_block(words):
    return b"".join(w.to_bytes(4, "big") for w in words)


def zelk2_round_keys(key):
    k = [int.from_bytes(key[4 * i:4 * i + 4], "big") for i in range(8)]
    lo, hi = k[:4], k[4:]
    chain = [xor_group(lo, hi)]
    for n in range(1, 13):
        mixed_in = {1: C, 2: lo, 0: hi}[n % 3]
        chain.append(full_round(xor_group(chain[n - 1], mixed_in)))
    rk = chain[0:4]
    rk.append(xor_group(xor_group(chain[0], chain[1]), xor_group(chain[2], chain[3])))
    rk += chain[4:8]
    rk.append(xor_group(xor_group(chain[4], chain[5]), xor_group(chain[6], chain[7])))
    rk += chain[8:13]
    assert len(rk) == 15
    return rk


def zelk2_encrypt(rk, block):
    x = xor_group(block_words(block), rk[0])
    for r in range(1, 14):
        x = nibble_layer(x, N) if r in (5, 10) else full_round(x)
        x = xor_group(x, rk[r])
    x = xor_group([sub_word(w, S) for w in x], rk[14])
    return words_block(x)


def zelk2_decrypt(rk, block):
    x = xor_group(block_words(block), rk[14])
    x = [sub_word(w, INV_S) for w in x]
    for r in range(13, 0, -1):
        x = xor_group(x, rk[r])
        x = nibble_layer(x, INV_N) if r in (5, 10) else inv_full_round(x)
    return words_block(xor_group(x, rk[0]))


# ---------------------------------------------------------------------------------------------
# Zelk128.

def fold_multiply(x, y):
    p = x * y
    return ((p >> 32) ^ p) & MASK32


def rol(v, s):
    s %= 32
    return ((v << s) | (v >> (32 - s))) & MASK32 if s else v


def ror(v, s):
    s %= 32
    return ((v >> s) | (v << (32 - s))) & MASK32 if s else v


def transpose(x):
    """Row word t_r gathers byte b(3-r) of a, b, c, d, a's byte most significant."""
    return [bytes_word([word_bytes(x[k])[r] for k in range(4)]) for r in range(4)]


def q_round(i, x, p):
    t = transpose([sub_word(w, ZELK128_BOXES[i]) for w in x])
    x0, x1, x2, x3 = [(t[r] + p[r]) & MASK32 for r in range(4)]
    u = fold_multiply(p[0], x0 ^ x2)
    m = fold_multiply(p[3], ((x1 ^ x3) + u) & MASK32)
    v = (u + m) & MASK32
    return [x0 ^ v, x2 ^ v, x1 ^ m, x3 ^ m]


def inv_q_round(i, x, p):
    a, b, c, d = x
    u = fold_multiply(p[0], a ^ b)
    m = fold_multiply(p[3], ((c ^ d) + u) & MASK32)
    v = (u + m) & MASK32
    xs = [a ^ v, c ^ m, b ^ v, d ^ m]  # x0, x1, x2, x3
    t = [(xs[r] - p[r]) & MASK32 for r in range(4)]
    return [sub_word(w, ZELK128_INV_BOXES[i]) for w in transpose(t)]


def zelk128_round_keys(key):
    x = block_words(key)
    y = list(x)
    keys = []
    for s in range(30):
        x = q_round(s % 10, x, y)
        y = xor_group(y, x)
        if s >= 10:
            keys += x
    assert len(keys) == 80
    return keys


def first_phase(w, k):
    w = xor_group(w, k[0:4])
    for r in range(4):
        j = r
        a_, b_, c_, d_ = k[4 + 4 * r:8 + 4 * r]
        m = fold_multiply(w[j], a_)
        for o in (1, 2, 3):
            w[(j + o) % 4] ^= m
        s = fold_multiply(w[(j + 3) % 4], d_) % 32
        w[j] = (rol(w[j], s) + a_) & MASK32
        w[(j + 1) % 4] = (rol(w[(j + 1) % 4], s) + b_) & MASK32
        w[(j + 2) % 4] = (rol(w[(j + 2) % 4], s) + c_) & MASK32
        w[(j + 3) % 4] = (w[(j + 3) % 4] + d_) & MASK32
    return w


def inv_first_phase(w, k):
    w = list(w)
    for r in range(3, -1, -1):
        j = r
        a_, b_, c_, d_ = k[4 + 4 * r:8 + 4 * r]
        w[(j + 3) % 4] = (w[(j + 3) % 4] - d_) & MASK32
        s = fold_multiply(w[(j + 3) % 4], d_) % 32
        w[j] = ror((w[j] - a_) & MASK32, s)
        w[(j + 1) % 4] = ror((w[(j + 1) % 4] - b_) & MASK32, s)
        w[(j + 2) % 4] = ror((w[(j + 2) % 4] - c_) & MASK32, s)
        m = fold_multiply(w[j], a_)
        for o in (1, 2, 3):
            w[(j + o) % 4] ^= m
    return xor_group(w, k[0:4])


def last_phase_keys(k):
    keys = k[76:80]
    for r in range(4):
        keys += k[72 - 4 * r:76 - 4 * r]
    return keys


def zelk128_encrypt(k, block):
    x = first_phase(block_words(block), k[0:20])
    for i in range(10):
        x = q_round(i, x, k[20 + 4 * i:24 + 4 * i])
    return words_block(inv_first_phase(x, last_phase_keys(k)))


def zelk128_decrypt(k, block):
    x = first_phase(block_words(block), last_phase_keys(k))
    for i in range(9, -1, -1):
        x = inv_q_round(i, x, k[20 + 4 * i:24 + 4 * i])
    return words_block(inv_first_phase(x, k[0:20]))


# ---------------------------------------------------------------------------------------------
# Modes.

CIPHERS = {
    "zelk2": (zelk2_round_keys, zelk2_encrypt, zelk2_decrypt, 32),
    "zelk128": (zelk128_round_keys, zelk128_encrypt, zelk128_decrypt, 16),
}


def run_mode(cipher, mode, key, iv, data, decrypt=False):
    schedule, enc, dec, _ = CIPHERS[cipher]
    rk = schedule(key)
    out = bytearray()
    chain = iv
    for p in range(0, len(data), 16):
        block = data[p:p + 16]
        if mode == "ECB":
            out += dec(rk, block) if decrypt else enc(rk, block)
        elif decrypt:
            out += bytes(a ^ b for a, b in zip(dec(rk, block), chain))
            chain = block
        else:
            chain = enc(rk, bytes(a ^ b for a, b in zip(block, chain)))
            out += chain
    return bytes(out)


def read_vectors(path):
    cases = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            cipher, mode, key, iv, plain, expected = line.split()
            cases.append((number, cipher, mode, bytes.fromhex(key),
                          None if iv == "-" else bytes.fromhex(iv),
                          bytes.fromhex(plain), bytes.fromhex(expected)))
    return cases


# ---------------------------------------------------------------------------------------------
# The library through its handle interface.

class Library:
    GET, SET = 1, 2
    KEY_LENGTH, MODE, IV, KEY, FUNCTION = 1, 3, 4, 5, 6

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.CryptoTransform.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                                             ctypes.POINTER(ctypes.c_void_p),
                                             ctypes.POINTER(ctypes.c_int32)]
        self.lib.CryptoControl.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                                           ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32)]
        self.lib.CryptoOpen.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p]
        self.lib.CryptoClose.argtypes = [ctypes.c_void_p]
        self.libc = ctypes.CDLL(None)
        self.libc.free.argtypes = [ctypes.c_void_p]
        assert self.lib.CryptoPluginInit() == 1

    def set_int(self, handle, command, value):
        v = ctypes.c_int32(value)
        n = ctypes.c_int32(4)
        assert self.lib.CryptoControl(handle, self.SET, command, ctypes.byref(v),
                                      ctypes.byref(n)) == 1

    def transform(self, name, mode, function, key, iv, data):
        handle = ctypes.c_void_p()
        assert self.lib.CryptoOpen(ctypes.byref(handle), name.encode()) == 1, name
        try:
            self.set_int(handle, self.MODE, 2 if mode == "CBC" else 1)
            self.set_int(handle, self.FUNCTION, function)
            kbuf = ctypes.create_string_buffer(key, len(key))
            klen = ctypes.c_int32(len(key))
            status = self.lib.CryptoControl(handle, self.SET, self.KEY, kbuf, ctypes.byref(klen))
            assert status == 1, (name, status)
            if iv is not None:
                ivbuf = ctypes.create_string_buffer(iv, len(iv))
                ivlen = ctypes.c_int32(len(iv))
                assert self.lib.CryptoControl(handle, self.SET, self.IV, ivbuf,
                                              ctypes.byref(ivlen)) == 1
            out = ctypes.c_void_p()
            out_len = ctypes.c_int32()
            status = self.lib.CryptoTransform(handle, data, len(data), ctypes.byref(out),
                                              ctypes.byref(out_len))
            result = ctypes.string_at(out, out_len.value)
            self.libc.free(out)
            assert status == 1, (name, status)
            return result
        finally:
            self.lib.CryptoClose(handle)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    failures = 0

    # The constants match their published sources where a published value exists.
    checks = [
        ("AES S-box S[0x53]", S[0x53], 0xED),           # FIPS-197 section 5.1.1 example
        ("AES S-box S[0x00]", S[0x00], 0x63),
        ("MixColumns column", mix_word(0xDB135345, MIX_ROWS), 0x8E4DA1BC),
        ("InvMixColumns inverts", mix_word(mix_word(0x01020304, MIX_ROWS), INV_MIX_ROWS),
         0x01020304),
        ("pi fraction", C, [0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344]),
        ("ten distinct Zelk128 substitutions", len({tuple(b) for b in ZELK128_BOXES}), 10),
    ]
    for label, got, want in checks:
        if got != want:
            print("FAIL constant %s: %r != %r" % (label, got, want))
            failures += 1

    cases = read_vectors(argv[1])
    for number, cipher, mode, key, iv, plain, expected in cases:
        got = run_mode(cipher, mode, key, iv, plain)
        back = run_mode(cipher, mode, key, iv, expected, decrypt=True)
        if got != expected or back != plain:
            print("FAIL line %d (%s %s): got %s" % (number, cipher, mode, got.hex()))
            failures += 1
    print("%d known-answer cases checked" % len(cases))

    if len(argv) > 2 and os.path.exists(argv[2]):
        lib = Library(argv[2])
        rng = random.Random(20261231)
        compared = 0
        for trial in range(24):
            for name, cipher in (("zelk2fast", "zelk2"), ("zelk2", "zelk2"), ("zelk", "zelk128")):
                key = bytes(rng.getrandbits(8) for _ in range(CIPHERS[cipher][3]))
                iv = bytes(rng.getrandbits(8) for _ in range(16))
                data = bytes(rng.getrandbits(8) for _ in range(16 * rng.randint(1, 4)))
                for mode in ("ECB", "CBC"):
                    mode_iv = iv if mode == "CBC" else None
                    want = run_mode(cipher, mode, key, mode_iv or bytes(16), data)
                    got = lib.transform(name, mode, 1, key, mode_iv, data)
                    plain = lib.transform(name, mode, 2, key, mode_iv, want)
                    compared += 1
                    if got != want or plain != data:
                        print("FAIL library %s %s trial %d: %s != %s"
                              % (name, mode, trial, got.hex(), want.hex()))
                        failures += 1
        print("%d random library cases compared" % compared)
        lib.lib.CryptoPluginFini()

    print("FAILED" if failures else "OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
