#!/usr/bin/python3
"""The machine's own os-release file gives the code of the table.

usage: check_os_release.py TOOL
"""
import platform
import os
import subprocess
import sys

tool = sys.argv[1]
# The tool carries its own sanitizer runtime; a preloaded one would clash.
tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
info = platform.freedesktop_os_release()
os_id = info.get("ID", "")
major = info.get("VERSION_ID", "").split(".")[0]
number = int(major) if major.isdigit() else None

if os_id == "debian" and number is not None and 6 <= number <= 13:
    expected = {6: 100, 7: 101, 8: 102, 9: 103, 10: 104, 11: 105, 12: 106, 13: 107}[number]
elif os_id == "ubuntu" and number in (12, 14, 16, 18, 20, 22, 24, 26):
    expected = {12: 108, 14: 109, 16: 110, 18: 111, 20: 112, 22: 113, 24: 114, 26: 115}[number]
else:
    expected = {"centos": 118, "fedora": 119, "rhel": 120, "sles": 116, "opensuse": 116,
                "opensuse-leap": 116, "ol": 117}.get(os_id, 121)

out = subprocess.run([tool], input="osversion\n", capture_output=True, text=True, check=True, env=tool_env)
got = out.stdout.strip().splitlines()[-1]
print("ID=%s VERSION_ID=%s: expected %d, got %s" % (os_id, info.get("VERSION_ID"), expected, got))
sys.exit(0 if got == str(expected) else 1)
