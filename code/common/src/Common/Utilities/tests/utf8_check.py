"""Checks the UTF-8 conversions against Python's own strict codec."""
import os
import random
import subprocess
import sys


def expected_decode(data):
    try:
        return [ord(c) for c in data.decode("utf-8")]
    except UnicodeDecodeError:
        return []


def expected_encode(points):
    try:
        return list("".join(chr(p) for p in points).encode("utf-8"))
    except (UnicodeEncodeError, ValueError):
        return []


def cases(rng):
    edges = [0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000,
             0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF, 0x110000, 0x7FFFFFFF]
    for p in edges:
        yield "E", [p]
        yield "E", [0x41, p, 0x42]
        if p <= 0x10FFFF and not 0xD800 <= p <= 0xDFFF:
            yield "D", list(chr(p).encode("utf-8"))
    for _ in range(3000):
        n = rng.randint(1, 6)
        points = [rng.choice([rng.randint(0, 0x7F), rng.randint(0x80, 0x10FFFF), rng.choice(edges)])
                  for _ in range(n)]
        yield "E", points
        valid = [p for p in points if p <= 0x10FFFF and not 0xD800 <= p <= 0xDFFF]
        encoded = list("".join(chr(p) for p in valid).encode("utf-8"))
        yield "D", encoded
        if encoded:
            damaged = list(encoded)
            damaged[rng.randrange(len(damaged))] = rng.randint(0, 255)
            yield "D", damaged
            yield "D", encoded[:rng.randrange(len(encoded))]
        yield "D", [rng.randint(0, 255) for _ in range(rng.randint(1, 8))]


def main():
    peer = sys.argv[1]
    rng = random.Random(20261231)
    todo = list(cases(rng))
    lines = []
    for kind, values in todo:
        lines.append(kind + " " + " ".join("%x" % v for v in values))
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    out = subprocess.run([peer], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         env=env, check=True).stdout.splitlines()
    if len(out) != len(todo):
        print("peer answered %d of %d lines" % (len(out), len(todo)))
        return 1
    failures = 0
    for (kind, values), answer in zip(todo, out):
        got = [int(x, 16) for x in answer[1:].split()]
        want = expected_decode(bytes(values)) if kind == "D" else expected_encode(values)
        if got != want:
            failures += 1
            if failures <= 10:
                print("%s %s: got %s, want %s" % (kind, [hex(v) for v in values],
                                                  [hex(v) for v in got], [hex(v) for v in want]))
    print("%d cases, %d failures" % (len(todo), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
