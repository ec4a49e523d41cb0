#!/usr/bin/python3
"""Runs the identifier printer several times: every run must print the same 8 bytes."""
import os
import re
import subprocess
import sys

# The sanitizer runtime preloaded for Python must not reach the printer, which links its own.
env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
outputs = set()
for _ in range(3):
    result = subprocess.run([sys.argv[1]], capture_output=True, text=True, check=False, env=env)
    if result.returncode != 0:
        print("printer failed:", result.stderr)
        sys.exit(1)
    outputs.add(result.stdout.strip())
if len(outputs) != 1:
    print("identifier changed between runs:", outputs)
    sys.exit(1)
identifier = outputs.pop()
if not re.fullmatch(r"00000000[0-9A-F]{8}", identifier):
    print("not an identifier:", identifier)
    sys.exit(1)
print("identifier", identifier, "on every run")
