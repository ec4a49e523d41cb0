"""Checks cipher engines 0 to 15 against python3-cryptography on random data."""
import os
import random
import subprocess
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

# number: (algorithm, key length, mode); DES keys go to TripleDES, which repeats them.
CIPHERS = {
    1: ("des", 8, "ecb"), 2: ("des", 8, "cbc"),
    3: ("des", 16, "ecb"), 4: ("des", 16, "cbc"),
    5: ("des", 24, "ecb"), 6: ("des", 24, "cbc"),
    7: ("aes", 16, "ecb"), 8: ("aes", 16, "cbc"), 9: ("aes", 16, "ctr"),
    10: ("aes", 24, "ecb"), 11: ("aes", 24, "cbc"), 12: ("aes", 24, "ctr"),
    13: ("aes", 32, "ecb"), 14: ("aes", 32, "cbc"), 15: ("aes", 32, "ctr"),
}
LENGTHS = [0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 100, 1400]


def block_of(name, mode):
    if mode == "ctr":
        return 1
    return 8 if name == "des" else 16


def reference(number, key, iv, data, pad):
    """Expected ciphertext, or None when the engine must refuse."""
    name, _, mode = CIPHERS[number]
    block = block_of(name, mode)
    if pad and block > 1:
        padder = padding.PKCS7(block * 8).padder()
        data = padder.update(data) + padder.finalize()
    elif len(data) % block:
        return None
    algorithm = algorithms.TripleDES(key) if name == "des" else algorithms.AES(key)
    chosen = {"ecb": lambda: modes.ECB(), "cbc": lambda: modes.CBC(iv), "ctr": lambda: modes.CTR(iv)}[mode]()
    encryptor = Cipher(algorithm, chosen).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def hexof(data):
    return data.hex().upper() if data else "-"


def main():
    tool = sys.argv[1]
    rng = random.Random(int.from_bytes(os.urandom(8), "big"))
    lines, expected = [], []
    for length in LENGTHS:
        data = rng.randbytes(length)
        for pad in (0, 1):
            key = rng.randbytes(32)
            iv = rng.randbytes(16)
            # The null cipher copies its input.
            lines.append(f"E 0 {pad} {hexof(key)} {hexof(iv)} {hexof(data)}")
            expected.append(("E", 0, pad, length, hexof(data)))
            for number, (name, key_length, mode) in CIPHERS.items():
                k = key[:key_length]
                v = iv[: (0 if mode == "ecb" else 8 if name == "des" else 16)]
                cipher = reference(number, k, v, data, pad)
                want = "ERR Cryptography exception" if cipher is None else hexof(cipher)
                lines.append(f"E {number} {pad} {hexof(k)} {hexof(v)} {hexof(data)}")
                expected.append(("E", number, pad, length, want))
                if cipher is not None:
                    lines.append(f"D {number} {pad} {hexof(k)} {hexof(v)} {hexof(cipher)}")
                    expected.append(("D", number, pad, length, hexof(data)))
    # The tool carries its own sanitizer runtime, if any: the preload meant for Python must not reach it.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    result = subprocess.run([tool], input="\n".join(lines) + "\n", capture_output=True, text=True, env=env)
    if result.returncode != 0:
        print(f"tool failed with {result.returncode}: {result.stderr}", file=sys.stderr)
        return 1
    got = result.stdout.splitlines()
    if len(got) != len(expected):
        print(f"tool answered {len(got)} lines for {len(expected)} requests", file=sys.stderr)
        return 1
    failures = 0
    for (op, number, pad, length, want), have in zip(expected, got):
        if have != want:
            failures += 1
            print(f"{op} cipher {number} padding {pad} length {length}: want {want[:80]} got {have[:80]}",
                  file=sys.stderr)
    print(f"{len(expected) - failures} of {len(expected)} cases agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
