#!/usr/bin/python3
"""Checks our virtual token code against the independent reader and writer of the file format.

    virtual_token_check.py PROBE FIXTURE
"""

import os
import random
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import virtual_token_file as vt  # noqa: E402

PROBE, FIXTURE = sys.argv[1], sys.argv[2]
AUTO_KEY = bytes.fromhex("00112233445566778899AABBCCDDEEFF")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# The probe carries its own sanitizer runtime when built with one; a preloaded one clashes.
PROBE_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def probe(*args, expect=0):
    done = subprocess.run([PROBE, *args], capture_output=True, text=True, env=PROBE_ENV)
    if done.returncode != expect:
        raise SystemExit(f"probe {args[1:]} gave {done.returncode}: {done.stderr}")
    return dict(line.split("=", 1) for line in done.stdout.splitlines())


def slot_tag(key):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return (enc.update(bytes(16)) + enc.finalize()).hex().upper()


def expect_dump(dump, name, serial, areas, what):
    check(dump["name"] == name, f"{what}: name {dump['name']!r}")
    check(dump["serial"] == serial.hex().upper(), f"{what}: serial")
    check(dump["slots"] == "".join(slot_tag(s) for s in areas["slots"]), f"{what}: key slots")
    for area in ("developer", "user", "free"):
        check(dump[area] == areas[area].hex().upper(), f"{what}: {area} memory")


def read_areas(token):
    return dict(slots=[token.slot(i) for i in range(vt.SLOT_COUNT)], developer=token.developer(),
                user=token.user(), free=token.free())


# Published-style known answer of the key derivation.
check(vt.session_key("1234", bytes(range(64))).hex()
      == "4062306df853015d049c4a07a4f7b7343d8a95b6c26543c2af7a8d85a4347431", "PBKDF2 known answer")

with tempfile.TemporaryDirectory() as tmp:
    # The checked-in fixture is exactly what the writer makes, and our code reads it.
    again = os.path.join(tmp, "again.usf")
    areas = vt.make_fixture(again)
    with open(again, "rb") as a, open(FIXTURE, "rb") as b:
        check(a.read() == b.read(), "fixture is byte-exact")
    f = vt.FIXTURE
    expect_dump(probe(FIXTURE, "dump", f["pin"]), f["name"], f["serial"], areas, "fixture")
    check(probe(FIXTURE, "dump", "4321", expect=1) == {}, "fixture refuses a wrong PIN")

    # A file of the Python writer, with a non-ASCII PIN, name and an auto-login record.
    written = os.path.join(tmp, "written.usf")
    pin, name = "pä55wörd", "Jörg's token"
    serial = bytes(random.Random(1).getrandbits(8) for _ in range(16))
    areas = vt.write(written, pin, serial, name, rng=random.Random(7), auto_login=(pin, AUTO_KEY))
    expect_dump(probe(written, "dump", pin), name, serial, areas, "python file")
    dump = probe(written, "autodump", AUTO_KEY.hex())
    check(dump["autologin"] == "1", "python file: auto-login flag")
    expect_dump(dump, name, serial, areas, "python file after auto-login")

    # A file our code creates and writes, read back here.
    made = os.path.join(tmp, "made.usf")
    serial = bytes(range(0xA0, 0xB0))
    probe(made, "create", serial.hex(), "0000")
    check(os.stat(made).st_mode & 0o777 == 0o600, "created file is 0600")
    token = vt.VirtualTokenFile(made)
    token.login("0000")
    check(token.name == "" and token.serial == serial, "created header")
    probe(made, "setname", "Ünïcode name")
    probe(made, "setkey", "0000", "5", "11" * 20)
    probe(made, "setkey", "0000", "71", "22" * 32)
    probe(made, "write", "0000", "10", "7", "ABCDEF0123456789AA")
    probe(made, "write", "0000", "9", "8184", "0102030405060708")
    probe(made, "write", "0000", "8", "0", "CAFE")
    token = vt.VirtualTokenFile(made)
    token.login("0000")
    check(token.name == "Ünïcode name", "name written by our code")
    check(token.slot(5) == bytes([0x11] * 20) + bytes(12), "slot 5 zero-padded")
    check(token.slot(71) == bytes([0x22] * 32), "slot 71")
    check(token.user()[7:16] == bytes.fromhex("ABCDEF0123456789AA"), "unaligned user memory run")
    check(token.developer()[8184:] == bytes(range(1, 9)), "end of developer memory")
    check(token.free()[:2] == b"\xca\xfe", "free memory")
    before = read_areas(token)

    # After a change of PIN the old PIN is refused and every area reads the same.
    probe(made, "changepin", "0000", "neu-PIN-ü")
    token = vt.VirtualTokenFile(made)
    try:
        token.login("0000")
        check(False, "old PIN refused after changePIN")
    except vt.FormatError:
        pass
    token.login("neu-PIN-ü")
    check(read_areas(token) == before, "areas unchanged by changePIN")
    check(os.stat(made).st_mode & 0o777 == 0o600, "mode kept by changePIN")
    expect_dump(probe(made, "dump", "neu-PIN-ü"), "Ünïcode name", serial, before, "after changePIN")

    # The auto-login record our code writes opens with the key here.
    probe(made, "setautologin", AUTO_KEY.hex(), "neu-PIN-ü")
    token = vt.VirtualTokenFile(made)
    check(token.auto_login_pin(AUTO_KEY) == "neu-PIN-ü", "auto-login record readable")
    check(probe(made, "autodump", AUTO_KEY.hex())["autologin"] == "1", "auto-login by our code")

if failures:
    sys.exit(f"{len(failures)} check(s) failed")
print("virtual token file: all checks passed")
