"""The card side of the simulated Brix3 token's files and key pairs.

Transparent files made by CREATE FILE in a level DF (their access rules in the ISO 7816-4
compact form of tag 8C), DELETE FILE, ACTIVATE and DEACTIVATE FILE, GENERATE ASYMMETRIC KEY PAIR,
the public key access, and the RSA operations of PERFORM SECURITY OPERATION: ENCIPHER, DECIPHER,
COMPUTE and VERIFY DIGITAL SIGNATURE. A key pair lives in file 4Bxx (xx = its reference) as the
key TLV: 80 algorithm, 81 key length, 82 public exponent, 83 modulus, 84 private exponent,
85 and 86 the primes, each with a BER length.
"""
import struct

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils

KEY_FILES = 0x4B00
RSA = 0x01
MODULUS_BYTES = (64, 128, 256, 512)
PADDINGS = {
    1: lambda: padding.PKCS1v15(),
    4: lambda: padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None),
}
SIGNATURES = {0x21: hashes.SHA1, 0x22: hashes.SHA256, 0x23: hashes.SHA384, 0x24: hashes.SHA512}

# Bits of the access-mode byte, each followed (from the highest set bit down) by one condition.
AM_DELETE, AM_TERMINATE, AM_ACTIVATE, AM_DEACTIVATE, AM_WRITE, AM_UPDATE, AM_READ = 64, 32, 16, 8, 4, 2, 1
ALWAYS = 0x00

CREATED, ACTIVE, DEACTIVATED = "created", "active", "deactivated"


def sw(value):
    return struct.pack(">H", value)


SW_OK = sw(0x9000)


class CardError(Exception):
    def __init__(self, status):
        super().__init__(hex(status))
        self.status = status


def ber(length):
    if length < 0x80:
        return bytes([length])
    if length < 0x100:
        return bytes([0x81, length])
    return bytes([0x82]) + struct.pack(">H", length)


def tlv_items(data):
    """(tag, value) pairs of one-byte tags with BER lengths; CardError 6A80 when malformed."""
    items, i = [], 0
    while i < len(data):
        if i + 2 > len(data):
            raise CardError(0x6A80)
        tag, first = data[i], data[i + 1]
        i += 2
        if first < 0x80:
            n = first
        elif first == 0x81 and i < len(data):
            n, i = data[i], i + 1
        elif first == 0x82 and i + 1 < len(data):
            n, i = struct.unpack(">H", data[i:i + 2])[0], i + 2
        else:
            raise CardError(0x6A80)
        if i + n > len(data):
            raise CardError(0x6A80)
        items.append((tag, bytes(data[i:i + n])))
        i += n
    return items


def integer(value):
    return int.from_bytes(value, "big")


def octets(value, size=None):
    return value.to_bytes(size or max(1, (value.bit_length() + 7) // 8), "big")


class CardFile:
    def __init__(self, size, rules, state=CREATED):
        self.data = bytearray(size)
        self.rules = rules
        self.state = state

    def allows(self, mode):
        """The compact rules: an access-mode byte, then one condition per set bit, highest first."""
        if not self.rules:
            return True
        am, conditions = self.rules[0], self.rules[1:]
        if not am & mode or am & 0x80:
            return False
        position = bin(am & 0x7F & ~(mode * 2 - 1)).count("1")
        return position < len(conditions) and conditions[position] == ALWAYS


def key_tlv(private, full):
    numbers = private.private_numbers()
    public = numbers.public_numbers
    size = (public.n.bit_length() + 7) // 8
    parts = [(0x80, bytes([RSA])), (0x81, struct.pack(">H", public.n.bit_length())),
             (0x82, octets(public.e)), (0x83, octets(public.n, size))]
    if full:
        parts += [(0x84, octets(numbers.d, size)), (0x85, octets(numbers.p)), (0x86, octets(numbers.q))]
    return b"".join(bytes([tag]) + ber(len(value)) + value for tag, value in parts)


def private_key_of(contents):
    fields = dict(tlv_items(contents))
    try:
        if fields.get(0x80) != bytes([RSA]):
            raise ValueError("not RSA")
        n, e, d = integer(fields[0x83]), integer(fields[0x82]), integer(fields[0x84])
        p, q = integer(fields[0x85]), integer(fields[0x86])
        numbers = rsa.RSAPrivateNumbers(p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q),
                                        rsa.rsa_crt_iqmp(p, q), rsa.RSAPublicNumbers(e, n))
        return numbers.private_key()
    except (KeyError, ValueError):
        raise CardError(0x6984)


def fitting(answer, le):
    """The answer with its status, when Le leaves room for it."""
    room = 0 if le is None else (le or 65536)
    if len(answer) > room:
        return sw(0x6700)
    return answer + SW_OK


def template(se, tag):
    if tag not in se:
        raise CardError(0x6985)
    fields, i, body = {}, 2, se[tag]
    while i + 2 <= len(body):
        fields[body[i]] = body[i + 2:i + 2 + body[i + 1]]
        i += 2 + body[i + 1]
    return fields


class AsymmetricCard:
    def __init__(self, token):
        self.t = token

    def fcp(self, level, fid):
        """The FCP of a created file, or None for the card's built-in files."""
        f = level.files.get(fid) if level is not None else None
        if f is None:
            return None
        body = (b"\x80\x02" + struct.pack(">H", len(f.data)) + b"\x82\x01\x01\x83\x02" + struct.pack(">H", fid)
                + b"\x8C" + bytes([len(f.rules)]) + f.rules)
        return b"\x62" + bytes([len(body)]) + body

    def apdu(self, ch, level, ins, p1, p2, data, le):
        """The answer to a command of this side of the card, or None for the others."""
        try:
            return self.dispatch(ch, level, ins, p1, p2, bytes(data), le)
        except CardError as e:
            return sw(e.status)

    def dispatch(self, ch, level, ins, p1, p2, data, le):
        if level is not None and ch.ef in level.files and ins in (0xB0, 0xD6):
            return self.binary(level.files[ch.ef], ins, (p1 << 8) | p2, data, le)
        if ins == 0xE0:
            return self.create(ch, self.need(level), p1, data)
        if ins in (0xE4, 0x44, 0x04):
            return self.life_cycle(ch, self.need(level), ins, data)
        if ins == 0x46 and p1 == 0x84:
            return self.generate(ch, self.need(level), p2, data, le)
        if ins == 0x46 and p1 == 0x85:
            return fitting(key_tlv(self.key(level, p2), False), le)
        if ins == 0x2A:
            return self.pso(ch, level, p1, p2, data, le)
        return None

    @staticmethod
    def need(level):
        if level is None:
            raise CardError(0x6986)
        return level

    def binary(self, f, ins, offset, data, le):
        if f.state == DEACTIVATED:
            raise CardError(0x6985)
        if ins == 0xB0:
            if not f.allows(AM_READ):
                raise CardError(0x6982)
            n = le or 256
            if offset + n > len(f.data):
                raise CardError(0x6B00)
            return bytes(f.data[offset:offset + n]) + SW_OK
        if not f.allows(AM_UPDATE):
            raise CardError(0x6982)
        if offset + len(data) > len(f.data):
            raise CardError(0x6A84)
        f.data[offset:offset + len(data)] = data
        return SW_OK

    def create(self, ch, level, p1, data):
        if p1 != 0 or len(data) < 2 or data[0] != 0x62 or data[1] != len(data) - 2:
            raise CardError(0x6A80)
        fields = dict(tlv_items(data[2:]))
        if fields.get(0x82) != b"\x01":
            raise CardError(0x6A81)  # only transparent files
        if len(fields.get(0x80, b"")) != 2 or len(fields.get(0x83, b"")) != 2 or len(fields.get(0x8C, b"")) != 8:
            raise CardError(0x6A80)
        fid = struct.unpack(">H", fields[0x83])[0]
        if fid in level.files or fid in level.memories or fid in level.keys:
            raise CardError(0x6A89)
        level.files[fid] = CardFile(struct.unpack(">H", fields[0x80])[0], fields[0x8C])
        ch.ef = fid
        return SW_OK

    def life_cycle(self, ch, level, ins, data):
        if len(data) != 2:
            raise CardError(0x6A80)
        fid = struct.unpack(">H", data)[0]
        f = level.files.get(fid)
        if f is None:
            raise CardError(0x6A82)
        mode = {0xE4: AM_DELETE, 0x44: AM_ACTIVATE, 0x04: AM_DEACTIVATE}[ins]
        if not f.allows(mode):
            raise CardError(0x6982)
        if ins == 0xE4:
            del level.files[fid]
            for c in self.t.channels.values():
                if c.ef == fid:
                    c.ef = None
        else:
            f.state = ACTIVE if ins == 0x44 else DEACTIVATED
        return SW_OK

    def generate(self, ch, level, reference, data, le):
        fields = dict(tlv_items(data))
        if any(tag not in fields for tag in (0x80, 0x82, 0xC6, 0x8C, 0xC5)) or len(fields[0xC5]) != 1:
            raise CardError(0x6A80)
        algorithm, exponent, modulus, rules = fields[0x80], fields[0x82], fields[0xC6], fields[0x8C]
        size = struct.unpack(">H", modulus)[0] if len(modulus) == 2 else 0
        if algorithm != bytes([RSA]) or len(exponent) != 4 or size not in MODULUS_BYTES or len(rules) != 8:
            raise CardError(0x6A80)
        fid = KEY_FILES | reference
        if fid in level.files:
            raise CardError(0x6A89)
        try:
            private = rsa.generate_private_key(public_exponent=integer(exponent), key_size=size * 8)
        except ValueError:
            raise CardError(0x6A80)
        stored = key_tlv(private, True)
        f = CardFile(len(stored), rules, ACTIVE)
        f.data[:] = stored
        answer = fitting(key_tlv(private, f.allows(AM_READ)), le)
        if answer[-2:] == SW_OK:
            level.files[fid] = f
            ch.ef = None
        return answer

    def key(self, level, reference):
        f = self.need(level).files.get(KEY_FILES | reference)
        if f is None:
            raise CardError(0x6A88)
        if f.state != ACTIVE:
            raise CardError(0x6985)
        return private_key_of(bytes(f.data))

    def keyed(self, ch, level, tag, reference_tag, schemes):
        """The key and the scheme that the template `tag` of the security environment names."""
        fields = template(ch.se, tag)
        reference = fields.get(reference_tag)
        scheme = schemes.get(fields.get(0x80, b"\x00")[0])
        if reference is None or scheme is None:
            raise CardError(0x6A80)
        return self.key(level, reference[0]), scheme

    def pso(self, ch, level, p1, p2, data, le):
        mode = (p1, p2)
        if mode in ((0x84, 0x80), (0x80, 0x84)):
            if 0x81 in template(ch.se, 0xB8):
                return None  # a symmetric key of a key file
            encrypt = mode == (0x84, 0x80)
            private, scheme = self.keyed(ch, level, 0xB8, 0x83 if encrypt else 0x84, PADDINGS)
            try:
                if encrypt:
                    out = private.public_key().encrypt(data, scheme())
                else:
                    out = private.decrypt(data, scheme())
            except ValueError:
                raise CardError(0x6A80)
            return fitting(out, le)
        if mode in ((0x9E, 0x9A), (0x00, 0xA8)):
            signing = mode == (0x9E, 0x9A)
            private, digest = self.keyed(ch, level, 0xB6, 0x84 if signing else 0x83, SIGNATURES)
            if signing:
                if len(data) != digest.digest_size:
                    raise CardError(0x6700)
                return fitting(private.sign(data, padding.PKCS1v15(), utils.Prehashed(digest())), le)
            parts = dict(tlv_items(data))
            if 0x80 not in parts or 0x9E not in parts or len(parts[0x80]) != digest.digest_size:
                raise CardError(0x6A80)
            try:
                private.public_key().verify(parts[0x9E], parts[0x80], padding.PKCS1v15(), utils.Prehashed(digest()))
            except InvalidSignature:
                raise CardError(0x6300)
            return SW_OK
        return None
