#!/usr/bin/python3
"""Independent computation of the PC identifier and its log from a fixture tree.

Usage: pcid_peer.py FIXTURE_DIR [--overrides FILE] [--write]
Checks the identifier and log against FIXTURE_DIR/expected-pcid.txt and expected-log.txt
(or writes them with --write). Overrides ("key=value" lines: cores, blocks, board_serial,
revision) change the tree's figures the way the C++ test does.
"""
import hashlib
import struct
import sys
from pathlib import Path

MANUFACTURERS = {
    b"GenuineIntel": b"Intel Corporation",
    b"UMC UMC UMC ": b"United Microelectronics Corp.",
    b"AuthenticAMD": b"Advanced Micro Devices(Authentic)",
    b"AMD ISBETTER": b"Advanced Micro Devices(ISBETTER)",
    b"CyrixInstead": b"Cyrix Corp., VIA Inc.",
    b"NexGenDriven": b"NexGen Inc., Advanced Micro Devices",
    b"CentaurHauls": b"IDT\\Centaur, Via Inc.",
    b"RiseRiseRise": b"Rise",
    b"GenuineTMx86": b"Transmeta(GenuineTMx86)",
    b"TransmetaCPU": b"Transmeta(TransmetaCPU)",
    b"Geode By NSC": b"National Semiconductor",
}


def pad(data, size):
    data = data[:size]
    return data + b"\0" * (size - len(data))


def cstr(data):
    return data.split(b"\0", 1)[0]


def fgets_pieces(data, size=256):
    """What repeated fgets(buf, size) calls return."""
    for line in data.splitlines(keepends=True):
        while line:
            yield line[: size - 1]
            line = line[size - 1:]


def leading_int(text):
    text = text.lstrip(b" \t\n")
    digits = b""
    for i, ch in enumerate(text):
        if chr(ch).isdigit() or (i == 0 and ch in b"+-"):
            digits += bytes([ch])
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


class Fixture:
    def __init__(self, root, overrides):
        self.root = Path(root)
        self.overrides = overrides
        self.leaves = {}
        self.sysconf = {}
        for line in (self.root / "cpuid.txt").read_text().splitlines():
            if not line or line.startswith("#"):
                continue
            f = line.split()
            if f[0] == "sysconf":
                self.sysconf[f[1]] = int(f[2])
            else:
                self.leaves[int(f[0], 16)] = [int(x, 16) for x in f[2:6]]
        if "cores" in overrides:
            self.sysconf["cores"] = int(overrides["cores"])
        self.disks = {}
        for line in (self.root / "disk.txt").read_text().splitlines():
            if not line or line.startswith("#"):
                continue
            device, serial, blocks = line.split("|")
            self.disks[device] = (serial.encode(), int(overrides.get("blocks", blocks)))

    def read(self, path):
        if path == "/sys/class/dmi/id/board_serial" and "board_serial" in self.overrides:
            return self.overrides["board_serial"].encode() + b"\n"
        if path.endswith("/revision") and "revision" in self.overrides and "0000:00:02.0" in path:
            return self.overrides["revision"].encode()
        p = self.root / path.lstrip("/")
        return p.read_bytes() if p.is_file() else None

    def cpuid(self, leaf):
        return self.leaves.get(leaf, [0, 0, 0, 0])


def cpu_record(fx):
    eax, ebx, ecx, edx = fx.cpuid(0)
    vendor = struct.pack("<III", ebx, edx, ecx)
    eax1, ebx1, _, edx1 = fx.cpuid(1)
    bit = lambda word, n: (word >> n) & 1
    flags = [0] * 20
    for index, n in {0: 0, 1: 4, 2: 23, 3: 25, 5: 26, 6: 30, 7: 9, 8: 15, 9: 12, 10: 22,
                     11: 18, 12: 29}.items():
        flags[index] = bit(edx1, n)
    edx_ext = fx.cpuid(0x80000001)[3]
    for index, n in {13: 31, 14: 30, 15: 19, 16: 22}.items():
        flags[index] = bit(edx_ext, n)
    features = bytes(flags) + struct.pack("<III", fx.sysconf.get("l1d", 0) & 0xFFFFFFFF,
                                          fx.sysconf.get("l2", 0) & 0xFFFFFFFF,
                                          fx.sysconf.get("l3", 0) & 0xFFFFFFFF)
    name = b""
    seen = 0
    for line in (fx.read("/proc/cpuinfo") or b"").splitlines(keepends=True):
        if seen >= 3:
            break
        if b"model name" in line:
            name = line[13:][:48]
            seen += 1
        elif b"cpu cores" in line or b"cpu MHz" in line:
            seen += 1
    serial = b""
    if flags[11]:
        serial = name + b"\0" if len(name) < 30 else name[:30]
    manufacturer = MANUFACTURERS.get(vendor, b"")[:36]
    record = struct.pack("<i", fx.sysconf.get("cores", 0))
    record += bytes([(eax1 >> 12) & 3, (eax1 >> 8) & 15, (eax1 >> 4) & 15, eax1 & 15, (ebx1 >> 16) & 255])
    record += pad(name, 49) + pad(manufacturer, 36) + pad(serial, 30) + features
    assert len(record) == 156
    return record


def disk_record(fx):
    disks = []
    mounts = fx.read("/proc/mounts")
    if mounts is not None:
        for piece in fgets_pieces(mounts):
            at = piece.find(b" / ")
            if at >= 0:
                if at > 0:
                    disks.append(piece[:at].decode())
                break
        if not disks:
            raise SystemExit("fixture without a root mount is not handled by the peer")
    ram = 0
    for piece in fgets_pieces(fx.read("/proc/meminfo") or b""):
        if piece.startswith(b"MemTotal:"):
            ram = leading_int(piece[9:])
            break
    serial = bytearray(20)
    blocks = 0
    for device in disks:
        if device in fx.disks:
            raw = pad(fx.disks[device][0], 20).replace(b"\0", b" ")
            serial = bytearray(a ^ b for a, b in zip(serial, raw))
    for device in disks:
        if device not in fx.disks:
            break
        blocks = (blocks + fx.disks[device][1]) & 0xFFFFFFFF
    return b"\0\0" + struct.pack("<H", ram & 0xFFFF) + struct.pack("<I", blocks) + bytes(serial)


def board_record(fx):
    record = b""
    for name in ("product_family", "bios_vendor", "board_name", "board_serial", "product_sku",
                 "product_uuid", "bios_version"):
        data = fx.read("/sys/class/dmi/id/" + name)
        first = b""
        if data:
            first = data.splitlines(keepends=True)[0][:31]
        record += pad(first, 32)
    return record


def pci_devices(fx):
    devices = []
    for line in (fx.read("/pci.dump") or b"").decode().splitlines():
        head = line.split(" ", 1)[0]
        if "." in head and ":" in head:
            parts = head.split(":")
            domain = int(parts[0], 16) if len(parts) == 3 else 0
            bus = int(parts[-2], 16)
            dev, func = parts[-1].split(".")
            devices.append({"addr": (domain, bus, int(dev, 16), int(func)), "cfg": bytearray(256)})
        elif len(head) == 3 and head.endswith(":") and devices:
            offset = int(head[:2], 16)
            for i, byte in enumerate(line[4:].split()):
                devices[-1]["cfg"][offset + i] = int(byte, 16)
    names = {}
    vendor = None
    for line in (fx.read("/pci.ids") or b"").decode().splitlines():
        if not line or line.startswith("#"):
            continue
        if not line.startswith("\t"):
            vendor = int(line[:4], 16)
        elif not line.startswith("\t\t"):
            names[(vendor, int(line[1:5], 16))] = line[7:].encode()
    for d in devices:
        cfg = d["cfg"]
        d["vendor"], d["device"] = struct.unpack_from("<HH", cfg, 0)
        d["class"] = struct.unpack_from("<H", cfg, 0x0A)[0]
        d["name"] = names.get((d["vendor"], d["device"]), b"Device %04x" % d["device"])
    return devices


def revision(fx, addr):
    text = fx.read("/sys/bus/pci/devices/%04x:%02x:%02x.%d/revision" % addr)
    if not text:
        return 0
    text = text[:3]
    if len(text) > 1 and text[1:2] == b"x":
        digits = text[2:]
        value = 0
        for ch in digits.decode():
            if ch not in "0123456789abcdefABCDEF":
                break
            value = value * 16 + int(ch, 16)
        return value
    return leading_int(text)


def display_record(fx):
    record = bytearray(1040)
    for d in pci_devices(fx):
        if (d["class"] >> 8) & 3 != 3:
            continue
        part = struct.pack("<IIII", d["vendor"], d["device"], d["class"], revision(fx, d["addr"]))
        part += bytes(512) + pad(d["name"], 511) + b"\0"
        record = bytearray(a ^ b for a, b in zip(record, part))
    return bytes(record)


def compute(fx):
    records = [cpu_record(fx), disk_record(fx), board_record(fx), display_record(fx)]
    firsts = bytes(hashlib.sha256(r).digest()[0] for r in records)
    identifier = bytes(4) + firsts
    hpid = firsts.hex().upper().encode()
    dw = struct.unpack("<I", firsts)[0]
    cpu, disk, board, display = records
    log = b"\nPCID DW:[ %d] HPID:[%s]\n" % (dw, hpid)
    log += b"CPU= CCN:%d CTID:%d CFID:%d CMID:%d CS:%d CN:%s CV:%s CSer:%s\n" % (
        struct.unpack_from("<i", cpu)[0], cpu[4], cpu[5], cpu[6], cpu[7],
        cstr(cpu[9:58]), cstr(cpu[58:94]), cstr(cpu[94:124]))
    log += b"Memory= CDR:%d TRAM:%d TDisk:%d HDDS:%s\n" % (
        disk[0], struct.unpack_from("<h", disk, 2)[0], struct.unpack_from("<I", disk, 4)[0], cstr(disk[8:28]))
    fields = [cstr(board[i * 32:(i + 1) * 32]) for i in range(7)]
    log += b"Motherboard= Family:%s Manufacturer:%s Name:%s Serial:%s SKU:%s UUID:%s Version:%s\n" % tuple(fields)
    vendor, device, klass, rev = struct.unpack_from("<IIII", display)
    log += b"Display = Name:%s Description:%s Device Id:%d Revision:%d SubID:%d VendorId:%d\n" % (
        cstr(display[528:]), cstr(display[16:528]), device, rev, klass, vendor)
    return identifier, log


def main():
    args = sys.argv[1:]
    root = Path(args[0])
    overrides = {}
    if "--overrides" in args:
        text = Path(args[args.index("--overrides") + 1]).read_text()
        overrides = dict(line.split("=", 1) for line in text.splitlines() if line and not line.startswith("#"))
    identifier, log = compute(Fixture(root, overrides))
    if overrides:
        expected = overrides.get("identifier")
        if identifier.hex().upper() != expected:
            print("identifier %s, expected %s" % (identifier.hex().upper(), expected))
            return 1
        print("worked example matches:", identifier.hex().upper())
        return 0
    if "--write" in args:
        (root / "expected-pcid.txt").write_text(identifier.hex().upper() + "\n")
        (root / "expected-log.txt").write_bytes(log)
        return 0
    failures = 0
    expected_id = (root / "expected-pcid.txt").read_text().strip()
    if identifier.hex().upper() != expected_id:
        print("identifier %s, expected %s" % (identifier.hex().upper(), expected_id))
        failures += 1
    if log != (root / "expected-log.txt").read_bytes():
        print("log differs:\n%r\n%r" % (log, (root / "expected-log.txt").read_bytes()))
        failures += 1
    print("golden fixture:", "ok" if not failures else "FAILED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
