"""Every message of the schemas, with every field set by a fixed rule, must
serialise to the same bytes in C++ and in Python, and the C++ bytes must parse
back in Python to an equal message.

Usage: fixture_check.py STUB_DIR FIXTURE_DUMP_BINARY
"""
import os
import subprocess
import sys
import unittest

STUBS, DUMPER = sys.argv[1], sys.argv[2]
sys.path.insert(0, STUBS)

import client_agent_pb2  # noqa: E402
import client_pb2  # noqa: E402
import health_pb2  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
from google.protobuf.descriptor import FieldDescriptor as FD  # noqa: E402

MODULES = [messages_pb2, prax_c_pb2, client_agent_pb2, client_pb2, health_pb2]
SUFFIX = "#{}:\u00e9\u20ac\U0001F600"


def seed(field, k):
    return field.number + len(field.containing_type.full_name) + 100 * k


def u32(field, k):
    return (0x9E3779B9 * seed(field, k)) % (1 << 32) or 1


def u64(field, k):
    return (0x9E3779B97F4A7C15 * seed(field, k)) % (1 << 64) or 1


def text(field, k):
    return field.full_name + SUFFIX.format(k)


def octets(field, k):
    return bytes((seed(field, k) * 37 + i * 11) & 0xFF for i in range(field.number + 8))


def scalar(field, k):
    if field.type == FD.TYPE_UINT32:
        return u32(field, k)
    if field.type == FD.TYPE_UINT64:
        return u64(field, k)
    if field.type == FD.TYPE_BOOL:
        return True
    if field.type == FD.TYPE_STRING:
        return text(field, k)
    if field.type == FD.TYPE_BYTES:
        return octets(field, k)
    raise AssertionError("unhandled type of " + field.full_name)


def fill(message, depth=0):
    assert depth <= 6, "nesting too deep"
    for field in message.DESCRIPTOR.fields:
        repeated = field.label == FD.LABEL_REPEATED
        if field.type == FD.TYPE_ENUM:
            numbers = [v.number for v in field.enum_type.values]
            if repeated:
                getattr(message, field.name).extend(numbers)
            else:
                setattr(message, field.name, max(numbers))
        elif field.type == FD.TYPE_MESSAGE:
            if repeated:
                for _ in range(2):
                    fill(getattr(message, field.name).add(), depth + 1)
            else:
                fill(getattr(message, field.name), depth + 1)
                if not message.HasField(field.name):
                    getattr(message, field.name).SetInParent()
        elif repeated:
            getattr(message, field.name).extend(scalar(field, k) for k in range(2))
        else:
            setattr(message, field.name, scalar(field, 0))
    return message


def python_fixtures():
    out = {}
    for module in MODULES:
        for desc in module.DESCRIPTOR.message_types_by_name.values():
            cls = getattr(module, desc.name)
            out[desc.full_name] = fill(cls())
    return out


def cpp_fixtures():
    # The dumper carries its own sanitizer runtime when it has one; the one
    # preloaded for this interpreter would clash with it.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    result = subprocess.run([DUMPER], check=True, capture_output=True, text=True, env=env)
    out = {}
    for line in result.stdout.splitlines():
        name, _, hexbody = line.partition(" ")
        out[name] = bytes.fromhex(hexbody)
    return out


class FixtureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.py = python_fixtures()
        cls.cpp = cpp_fixtures()

    def test_same_messages_on_both_sides(self):
        self.assertEqual(sorted(self.py), sorted(self.cpp))

    def test_every_field_is_set(self):
        for name, message in self.py.items():
            with self.subTest(name):
                self.assertEqual(len(message.ListFields()), len(message.DESCRIPTOR.fields))

    def test_same_bytes(self):
        for name, message in self.py.items():
            with self.subTest(name):
                self.assertEqual(message.SerializeToString().hex(), self.cpp[name].hex())

    def test_cpp_bytes_parse_to_equal_message(self):
        for name, message in self.py.items():
            with self.subTest(name):
                parsed = type(message)()
                parsed.ParseFromString(self.cpp[name])
                self.assertEqual(parsed, message)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
