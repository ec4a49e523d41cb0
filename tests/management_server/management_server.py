#!/usr/bin/python3
r"""A test management server for the client's login, written from the protocol: the 14-byte
little-endian frame header (total length, type, flags, timestamp), LZ4 bodies (4-byte raw
length, then the block), zelk2fast-CBC bodies under the session key with a zero IV and PKCS#7
padding, the server side of the token handshake (frame types 3 to 6, then 11) and a scripted
configuration download, each message checked for the acknowledgement the protocol asks for.

The certificate handshake (frame types 7 to 10, then 11) replaces the token handshake when the
server has a signing certificate: it checks the client's CMS signature against the users'
authority with the openssl command line, signs its answer with its own certificate (CMS, binary,
no signed attributes) and sends a fresh 32-byte random encrypted with RSA-OAEP (SHA-1) to the
client's certificate; both session keys are PBKDF2-HMAC-SHA-256 over the random's upper-case hex
text salted with the client nonce, 1 iteration, 64 bytes.

Run by hand:
    management_server.py --stubs DIR --zelk zelk_reference.py --zone-key HEX \
        [--listen 127.0.0.1] [--port 892] [--user-id N] [--server-id N] [--misbehave CASE] \
        [--connections N] [--mfa METHOD --mfa-code CODE --push-delay S] [--hostile-modern-policies N] \
        [--signing-cert PEM --signing-key PEM --client-ca PEM [--foreign-cert PEM --foreign-key PEM]]

It serves --connections logins one after the other (default 1) and prints one line per event.
--misbehave names one deviation (see MISBEHAVIOURS).
"""

import argparse
import hashlib
import hmac
import importlib.util
import os
import socket
import struct
import subprocess
import sys
import time

import lz4.block

HEADER = struct.Struct("<IBBq")
ENCRYPTED, COMPRESSED = 0x01, 0x02

MISBEHAVIOURS = {
    "none": "a correct server",
    "wrong-nonce-echo": "message 4 echoes another server nonce",
    "wrong-user-id": "message 4 carries another user id",
    "nonce-15": "message 2 carries a 15-byte server nonce",
    "nonce-17": "message 2 carries a 17-byte server nonce",
    "config-before-handshake": "client options instead of message 2",
    "mfa-before-fourth": "a second-factor request instead of message 4",
    "second-fourth": "message 4 twice",
    "error": "error message 30 instead of message 2",
    "unknown-type": "a frame of type 50 after the handshake (acknowledged)",
    "unknown-before-handshake": "a frame of type 50 instead of message 2",
    "truncated": "a frame header announcing more than is sent, then close",
    "oversized": "a frame header announcing 2^31 bytes",
    "wrong-session-key": "configuration encrypted under another key",
    "close-mid-frame": "half of the DNS frame, then close",
    "silent": "never answers message 1",
    "short-proof": "message 4 with a 32-byte proof",
    "pki-foreign-signer": "certificate login: message 10 signed by a certificate outside the client's trust store",
    "pki-wrong-random": "certificate login: the random encrypted to another RSA key",
    "pki-wrong-client-nonce": "certificate login: message 10 echoes another client nonce",
    "pki-damaged-cms": "certificate login: message 10 with a damaged CMS structure",
    "pki-empty-signature": "certificate login: message 10 without a signature",
}

SECOND_FACTORS = {
    "none": "no second factor",
    "totp": "request 33 TOTP, expects the code in 34",
    "otp": "request 33 SMS_OTP with a phone number and 60 s for a new code, expects the code in 34",
    "push": "request 33 PUSH, then waits --push-delay seconds (the user accepting) before the download",
    "choice": "offers TOTP and SMS_OTP in 35; on a chosen method (36) asks for its code, or takes a code (34)",
    "qrcode": "sends the registration QR code in 32 and ends",
}


def load_module(name, path):
    module_spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


class ProtocolError(Exception):
    pass


class Keys:
    """The handshake's key derivation, as the server computes it from the zone key."""

    def __init__(self, zelk, zone_key, client_nonce, server_nonce):
        self.salt = client_nonce + server_nonce
        digest = hashlib.sha256(self.salt).digest()
        # The token encrypts the digest under the zone key: zelk2fast-CBC, zero IV, no padding.
        self.password = zelk.run_mode("zelk2", "CBC", zone_key, bytes(16), digest)
        text = self.password.hex().upper().encode("ascii")
        material = hashlib.pbkdf2_hmac("sha256", text, self.salt, 1, 96)
        self.handshake, self.crypto, self.mac = material[:32], material[32:64], material[64:]


class PkiKeys:
    """The certificate handshake's key derivation, as the server computes it from its random."""

    def __init__(self, random, client_nonce):
        text = random.hex().upper().encode("ascii")
        material = hashlib.pbkdf2_hmac("sha256", text, client_nonce, 1, 64)
        self.crypto, self.mac = material[:32], material[32:]


class Pki:
    """The server's certificate material: its signing certificate and key, the users' authority
    that the client's signature must chain to, and a signer outside the client's trust store."""

    def __init__(self, signing_cert, signing_key, client_ca, foreign_cert=None, foreign_key=None, workdir=None):
        self.signing = (signing_cert, signing_key)
        self.foreign = (foreign_cert, foreign_key)
        self.client_ca = client_ca
        self.workdir = workdir or os.path.dirname(os.path.abspath(signing_cert))

    def _openssl(self, args, data):
        result = subprocess.run(["openssl"] + args, input=data, capture_output=True)
        if result.returncode != 0:
            raise ProtocolError("openssl %s: %s" % (args[0:2], result.stderr.decode(errors="replace").strip()))
        return result.stdout

    def verify_client(self, signature):
        """The signed content and the signer's certificate (PEM) of the client's CMS structure."""
        content = self._openssl(["cms", "-verify", "-inform", "DER", "-binary", "-CAfile", self.client_ca,
                                 "-purpose", "any"], signature)
        signer_path = os.path.join(self.workdir, "client-signer-%d.pem" % os.getpid())
        self._openssl(["cms", "-verify", "-inform", "DER", "-binary", "-CAfile", self.client_ca, "-purpose", "any",
                       "-signer", signer_path, "-out", os.devnull], signature)
        with open(signer_path, "rb") as f:
            return content, f.read()

    def sign(self, content, foreign=False):
        cert, key = self.foreign if foreign else self.signing
        return self._openssl(["cms", "-sign", "-binary", "-nodetach", "-noattr", "-outform", "DER", "-signer", cert,
                              "-inkey", key], content)


class Link:
    def __init__(self, conn, zelk):
        self.conn = conn
        self.zelk = zelk
        self.key = None  # frames from the client are read with this key when flagged

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.conn.recv(n - len(data))
            if not chunk:
                raise ProtocolError("client closed the connection")
            data += chunk
        return data

    def read(self):
        length, kind, flags, _ = HEADER.unpack(self.recv_exact(HEADER.size))
        if length < HEADER.size:
            raise ProtocolError("frame shorter than its header")
        body = self.recv_exact(length - HEADER.size)
        if flags & ENCRYPTED:
            plain = self.zelk.run_mode("zelk2", "CBC", self.key, bytes(16), body, decrypt=True)
            body = plain[:-plain[-1]]
        if flags & COMPRESSED:
            size = struct.unpack("<I", body[:4])[0]
            body = lz4.block.decompress(body[4:], uncompressed_size=size)
        return kind, body

    def frame(self, kind, payload=b"", key=None, compress=False):
        flags = 0
        body = payload
        if compress:
            flags |= COMPRESSED
            body = struct.pack("<I", len(payload)) + lz4.block.compress(payload, store_size=False)
        if key is not None:
            flags |= ENCRYPTED
            pad = 16 - len(body) % 16
            body = self.zelk.run_mode("zelk2", "CBC", key, bytes(16), body + bytes([pad]) * pad)
        return HEADER.pack(HEADER.size + len(body), kind, flags, int(time.time() * 1000)) + body

    def send(self, kind, payload=b"", key=None, compress=False):
        self.conn.sendall(self.frame(kind, payload, key, compress))


def hostile_modern_policies(m, policies=64, addresses=16, ports=16):
    """A modern policies message of policies whose four lists (source and destination
    addresses, source and destination ports) each hold the given number of items, so each
    policy splits into addresses^2 * ports^2 records (65,536 with the defaults) while the whole
    message stays a few dozen KB."""
    def listed(prefix, count):
        return ",".join("%s%d" % (prefix, i + 1) for i in range(count))
    message = m.ModernPoliciesMessage()
    for n in range(policies):
        message.modern_policies.add(
            policy_id=n + 1, policy_name="hostile %d" % (n + 1), policy_type=0, is_enable=True,
            encryption_key=bytes(range(32)), integrity_key=bytes(range(20)), source_tunnel_type=3,
            source_tunnel_value=listed("1.1.1.", addresses), destination_tunnel_type=3,
            destination_tunnel_value=listed("2.2.2.", addresses), protocol_type=6,
            source_port=listed("", ports), destination_port=listed("", ports), tunnel_id=n + 1)
    return message


def whole_download(m, options=None, neighbors=None, selection_mode=0, unknown_type=None):
    """Every frame of a download, each with the answer it asks for: (type, message, encrypt,
    compress, acknowledgement), acknowledgement "empty", "response" (health check) or None.
    options: the ClientOptionsMessage of type 12 (default: keep-alive and update notices on);
    neighbors and selection_mode: the ServerNeighbor entries and the selection mode of type 18
    (default: one server "backup", random); unknown_type: a frame type the client does not know,
    sent (and acknowledged) before 25."""
    if options is None:
        options = m.ClientOptionsMessage(enable_keep_alive=True, enable_notify_updates=True)
    if neighbors is None:
        neighbors = [m.ServerNeighbor(id=8, name="backup", weight=10)]
    neighbor = m.ServerNeighborMessage(servers=neighbors, server_selection_mode=selection_mode)
    frames = [
        (12, options, True, False, "empty"),
        (14, m.HealthCheckMessage(rules=[m.HealthCheckRule(id=1, category=2, parameters="p")]), True, True,
         "response"),
        (15, m.ServerAccessPolicyMessage(
            server_access_policies=[m.ServerAccessPolicy(policy_id=3, server_ip=0x0a000001)],
            gateways_info=[m.GatewayInfo(id=1, access_addresses=[m.GatewayAccessAddress(ip=1, port=999),
                                                                  m.GatewayAccessAddress(ip=2, port=1999)])]),
         True, True, None),
        (16, m.ServerAccessPolicyKeyMessage(
            server_access_policies_keys=[m.ServerAccessPolicyKey(policy_id=3, input_hash_key=b"k" * 32)]),
         True, False, "empty"),
        (17, m.AdvancedPoliciesMessage(advanced_policies=[m.AdvancedPolicy(direction=1, protocol=6)]), True, True,
         "empty"),
        (31, m.ModernPoliciesMessage(modern_policies=[m.ModernPolicy(policy_id=9, policy_name="web")]), False,
         False, "empty"),
        (18, neighbor, True, False, "empty"),
        (19, m.DNSMessage(host_dnses=[m.DNS(name="intranet.example", ip="10.0.0.5")]), True, False, "empty"),
        (24, m.ScriptMessage(scripts=[m.Script(title="t", text="true")]), True, False, "empty"),
        (25, m.SystemReadyMessage(user_name="alice", personal_name="Alice", time_limit="2:30",
                                  offline_message="back\x07 soon", expiration_datetime="2027-01-01"),
         True, False, "empty"),
        (26, None, False, False, None),
    ]
    if unknown_type is not None:
        at = [kind for kind, _, _, _, _ in frames].index(25)
        frames.insert(at, (unknown_type, None, True, False, "empty"))
    return frames


class ManagementServer:
    def __init__(self, messages, zelk, zone_key, user_id=1234, server_id=7, misbehave="none",
                 returned_user_id=None, report=print, pki=None, mfa="none", mfa_code="123456", push_delay=0.0,
                 qr_text="otpauth://totp/Quilox:alice?secret=JBSWY3DPEHPK3PXP", configuration=None):
        if misbehave not in MISBEHAVIOURS:
            raise ValueError("unknown misbehaviour " + misbehave)
        self.m = messages
        self.zelk = zelk
        self.zone_key = zone_key
        self.user_id = user_id
        self.server_id = server_id
        self.misbehave = misbehave
        self.report = report
        self.events = []
        self.keys = None
        self.pki = pki
        if mfa not in SECOND_FACTORS:
            raise ValueError("unknown second factor " + mfa)
        self.mfa = mfa
        self.mfa_code = mfa_code
        self.push_delay = push_delay
        self.qr_text = qr_text
        # A callable giving another download list (same form as configuration()).
        self.custom_configuration = configuration
        self.health_responses = []
        # The download's frame types whose answer came (or that ask for none), in order.
        self.downloaded = []

    def event(self, text):
        self.events.append(text)
        self.report(text)

    def configuration(self):
        """The scripted download: (type, message, encrypt, compress, acknowledgement)."""
        if self.custom_configuration is not None:
            return self.custom_configuration(self.m)
        return whole_download(self.m)

    def download_types(self):
        """The frame types of the download, in order."""
        return [kind for kind, _, _, _, _ in self.configuration()]

    def serve(self, conn):
        link = Link(conn, self.zelk)
        try:
            if self.pki is not None:
                self.pki_handshake(link)
            else:
                self.handshake(link)
            if self.keys is not None and self.second_factor(link):
                self.download(link)
        except (ProtocolError, OSError) as e:
            self.event("ended: %s" % e)

    def expect(self, link, kind):
        got, body = link.read()
        self.event("received %d %dB" % (got, len(body)))
        if got != kind:
            raise ProtocolError("expected type %d, got %d" % (kind, got))
        return body

    def handshake(self, link):
        m = self.m
        first = m.SymmetricAuthenticationMessage1.FromString(self.expect(link, 3))
        info = first.client_info
        self.event("client %d version %d.%d.%d.%d place %s" % (
            first.user_id, info.client_version.major, info.client_version.minor, info.client_version.release,
            info.client_version.revision, info.running_place))
        if first.user_id != self.user_id or len(first.client_nonce) != 16:
            raise ProtocolError("bad first message")
        bad = self.misbehave
        if bad == "silent":
            time.sleep(3)
            return
        if bad == "config-before-handshake":
            link.send(12, m.ClientOptionsMessage(enable_keep_alive=True).SerializeToString())
            return self.drain(link)
        if bad == "unknown-before-handshake":
            link.send(50, b"")
            return self.drain(link)
        if bad == "error":
            link.send(30, m.ErrorMessage(code=2, message="User-ID not found\x1b[31m.").SerializeToString())
            return self.drain(link)
        if bad == "truncated":
            conn = link.conn
            conn.sendall(HEADER.pack(100, 4, 0, 0) + b"\x0a\x10")
            return
        if bad == "oversized":
            link.conn.sendall(HEADER.pack(0x80000000, 4, 0, 0))
            return self.drain(link)
        server_nonce = os.urandom({"nonce-15": 15, "nonce-17": 17}.get(bad, 16))
        link.send(4, m.SymmetricAuthenticationMessage2(
            server_nonce=server_nonce, authentication_type=1,
            server_version=m.Version(major=6, minor=10, release=1, revision=42545)).SerializeToString())
        third = m.SymmetricAuthenticationMessage3.FromString(self.expect(link, 5))
        keys = Keys(self.zelk, self.zone_key, first.client_nonce, server_nonce)
        if len(third.random_sequence) != 16 or len(third.encrypted_fields) != 48:
            raise ProtocolError("third message of %d/%d bytes" % (len(third.random_sequence),
                                                                     len(third.encrypted_fields)))
        plain = self.zelk.run_mode("zelk2", "CBC", keys.handshake, third.random_sequence, third.encrypted_fields,
                                   decrypt=True)
        if plain[16:32] != server_nonce or struct.unpack("<I", plain[32:36])[0] != self.server_id or any(plain[36:]):
            raise ProtocolError("client proof does not verify")
        self.event("client proof verified")
        second_nonce = plain[:16]
        if bad == "mfa-before-fourth":
            link.send(33, m.MfaTypeRequest(type=m.TOTP).SerializeToString())
            return self.drain(link)
        echo_nonce = os.urandom(16) if bad == "wrong-nonce-echo" else server_nonce
        echo_user = self.user_id + 1 if bad == "wrong-user-id" else self.user_id
        proof = echo_nonce + second_nonce + struct.pack("<I", echo_user) + bytes(12)
        if bad == "short-proof":
            proof = proof[:32]
        iv = os.urandom(16)
        fourth = m.SymmetricAuthenticationMessage4(
            random_sequence=iv,
            encrypted_fields=self.zelk.run_mode("zelk2", "CBC", keys.handshake, iv, proof)).SerializeToString()
        link.send(6, fourth)
        if bad == "second-fourth":
            link.send(6, fourth)
        self.expect(link, 11)
        self.keys = keys
        link.key = keys.crypto
        self.event("authenticated")

    def pki_handshake(self, link):
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes
        from cryptography.hazmat.primitives.asymmetric import padding, rsa
        m = self.m
        bad = self.misbehave
        first = m.AsymmetricAuthenticationMessage1.FromString(self.expect(link, 7))
        self.event("certificate user %s serial %s cert_req %s" % (
            first.user_name, first.client_info.token_serial_number.hex().upper(), first.cert_req))
        server_nonce = os.urandom({"nonce-15": 15, "nonce-17": 17}.get(bad, 16))
        link.send(8, m.AsymmetricAuthenticationMessage2(
            server_nonce=server_nonce, cert_req=True,
            server_version=m.Version(major=6, minor=10, release=1, revision=42545)).SerializeToString())
        third = m.AsymmetricAuthenticationMessage3.FromString(self.expect(link, 9))
        content, signer_pem = self.pki.verify_client(third.signature)
        signed = m.AsymmetricAuthenticationMessage3SignedContent.FromString(content)
        if signed.server_nonce != server_nonce or signed.server_id != self.server_id or len(signed.client_nonce) != 16:
            raise ProtocolError("client's signed content does not match")
        client_cert = x509.load_pem_x509_certificate(signer_pem)
        common_name = client_cert.subject.get_attributes_for_oid(x509.NameOID.COMMON_NAME)[0].value
        if common_name != first.user_name:
            raise ProtocolError("client signed as %s, announced %s" % (common_name, first.user_name))
        self.event("client signature verified")
        random = os.urandom(32)
        recipient = client_cert.public_key()
        if bad == "pki-wrong-random":
            recipient = rsa.generate_private_key(public_exponent=65537, key_size=2048).public_key()
        oaep = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
        client_nonce = os.urandom(16) if bad == "pki-wrong-client-nonce" else signed.client_nonce
        answer = m.AsymmetricAuthenticationMessage4SignedContent(
            server_nonce=server_nonce, client_nonce=client_nonce, user_name=first.user_name, user_id=self.user_id,
            encrypted_key=recipient.encrypt(random, oaep)).SerializeToString()
        signature = self.pki.sign(answer, foreign=(bad == "pki-foreign-signer"))
        if bad == "pki-damaged-cms":
            signature = signature[:len(signature) // 2] + bytes([signature[len(signature) // 2] ^ 0xff]) + \
                signature[len(signature) // 2 + 1:]
        if bad == "pki-empty-signature":
            signature = b""
        link.send(10, m.AsymmetricAuthenticationMessage4(signature=signature).SerializeToString())
        self.expect(link, 11)
        self.keys = PkiKeys(random, signed.client_nonce)
        link.key = self.keys.crypto
        self.event("authenticated")

    def second_factor(self, link):
        """The second factor after the handshake; True when the download may follow."""
        m = self.m
        kind = self.mfa
        if kind == "none":
            return True
        if kind == "qrcode":
            link.send(32, m.MfaRegisterPhoneByQrCodeMessage(qr_code=self.qr_text).SerializeToString())
            self.event("sent qr code")
            self.drain(link)
            return False
        if kind == "push":
            link.send(33, m.MfaTypeRequest(type=m.PUSH).SerializeToString())
            self.event("sent push")
            time.sleep(self.push_delay)
            self.event("push accepted")
            return True
        if kind == "choice":
            link.send(35, m.MfaTypeRequest(types=[m.TOTP, m.SMS_OTP]).SerializeToString())
            got, body = link.read()
            self.event("received %d %dB" % (got, len(body)))
            if got == 36:
                chosen = m.MfaTypeRequest.FromString(body).type
                self.event("chosen method %d" % chosen)
                if chosen not in (m.TOTP, m.SMS_OTP):
                    raise ProtocolError("method %d was not offered" % chosen)
                kind = "totp" if chosen == m.TOTP else "otp"
            elif got == 34:
                return self.check_code(m.MfaOTP.FromString(body).otp, link)
            else:
                raise ProtocolError("expected 34 or 36, got %d" % got)
        if kind == "totp":
            link.send(33, m.MfaTypeRequest(type=m.TOTP).SerializeToString())
        else:
            link.send(33, m.MfaTypeRequest(type=m.SMS_OTP, phone_number="+49 30 1234", seconds_for_new_otp=60)
                      .SerializeToString())
        self.event("asked %s code" % kind)
        return self.check_code(m.MfaOTP.FromString(self.expect(link, 34)).otp, link)

    def check_code(self, code, link):
        if code != self.mfa_code:
            self.event("wrong code")
            link.send(30, self.m.ErrorMessage(code=308, message="Wrong one-time code.").SerializeToString())
            self.drain(link)
            return False
        self.event("code accepted")
        return True

    def drain(self, link):
        """Reads what the client still sends until it closes."""
        try:
            while True:
                kind, body = link.read()
                self.event("received %d %dB" % (kind, len(body)))
        except (ProtocolError, OSError):
            self.event("client closed")

    def download(self, link):
        bad = self.misbehave
        if bad == "unknown-type":
            link.send(50, b"", key=self.keys.crypto)
            self.expect(link, 50)
        for kind, message, encrypt, compress, ack in self.configuration():
            payload = message.SerializeToString() if message is not None else b""
            key = self.keys.crypto if encrypt else None
            if bad == "wrong-session-key" and encrypt:
                key = bytes(32)
            if bad == "close-mid-frame" and kind == 19:
                data = link.frame(kind, payload, key, compress)
                link.conn.sendall(data[:len(data) // 2])
                self.event("closed mid-frame")
                return
            link.send(kind, payload, key, compress)
            self.event("sent %d" % kind)
            if ack == "empty":
                body = self.expect(link, kind)
                if body:
                    raise ProtocolError("acknowledgement of %d has a body" % kind)
                self.event("ack %d" % kind)
            elif ack == "response":
                response = self.m.HealthCheckResponseMessage.FromString(self.expect(link, kind))
                self.health_responses.append(response)
                self.event("health response %d" % len(response.responses))
            self.downloaded.append(kind)
        self.drain(link)


KEEP_ALIVE_PORT = 893
KEEP_ALIVE, LOGOUT, GATEWAY_ACTIVITY = 27, 29, 38


def plain_frame(kind, payload=b"", flags=0):
    """One datagram: a frame header and the body as it stands (keep-alives are plain)."""
    return HEADER.pack(HEADER.size + len(payload), kind, flags, int(time.time() * 1000)) + payload


class KeepAliveServer:
    """The server's UDP side of a login: answers the user's keep-alives with its own while it
    is told to, checks id and authenticator against the login's MAC key, and on demand orders a
    logout, reports gateway activity or sends damaged datagrams before its answers."""

    def __init__(self, messages, login, address="127.0.0.1", port=KEEP_ALIVE_PORT, answers=None,
                 logout=None, logout_text="", gateway=None, damaged=False, report=print,
                 gateway_address=(0x0A000001, 4500)):
        self.m = messages
        self.login = login  # the ManagementServer whose keys the login agreed
        self.answers = answers  # None: answer every keep-alive
        self.logout = logout
        self.logout_text = logout_text
        self.gateway = gateway
        self.gateway_address = gateway_address  # (ip as the message carries it, port)
        self.damaged = damaged
        self.report = report
        self.events = []
        self.answered = 0
        self.valid = 0
        self.invalid = 0
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((address, port))
        self.sock.settimeout(0.05)
        self.stopped = False

    def event(self, text):
        self.events.append(text)
        self.report(text)

    def authenticator(self):
        return hmac.new(self.login.keys.mac, struct.pack("<I", self.login.user_id), hashlib.sha256).digest()[:16]

    def damaged_datagrams(self, good):
        """Datagrams the client must drop or refuse; none of them may keep the login alive."""
        wrong = self.m.KeepAliveMessage(id=self.login.user_id, user_hmac=bytes(16)).SerializeToString()
        stranger = self.m.KeepAliveMessage(id=self.login.user_id + 1, user_hmac=self.authenticator())
        forged_logout = self.m.LogoutMessage(id=self.login.user_id, reason=4, user_hmac=bytes(16))
        frame = plain_frame(KEEP_ALIVE, good)
        compressed = struct.pack("<I", len(good)) + lz4.block.compress(good, store_size=False)
        return [
            b"\x00" * 13,
            struct.pack("<I", 0) + frame[4:],
            struct.pack("<I", 13) + frame[4:],
            struct.pack("<I", len(frame) + 1) + frame[4:],
            struct.pack("<I", len(frame) | 0x10000) + frame[4:],
            plain_frame(KEEP_ALIVE, compressed, flags=COMPRESSED),
            plain_frame(KEEP_ALIVE, good + bytes(16 - len(good) % 16), flags=ENCRYPTED),
            plain_frame(KEEP_ALIVE, good[:-3]),
            plain_frame(KEEP_ALIVE, wrong),
            plain_frame(KEEP_ALIVE, stranger.SerializeToString()),
            plain_frame(LOGOUT, forged_logout.SerializeToString()),
            plain_frame(LOGOUT, self.m.LogoutMessage(id=self.login.user_id, reason=4, user_hmac=self.authenticator(),
                                                     logout_reason="x" * 2100).SerializeToString()),
        ]

    def serve(self, until):
        """Answers until the time (time.monotonic()) or stop()."""
        while not self.stopped and time.monotonic() < until:
            try:
                data, peer = self.sock.recvfrom(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            self.datagram(data, peer)

    def stop(self):
        self.stopped = True

    def close(self):
        self.sock.close()

    def datagram(self, data, peer):
        if len(data) < HEADER.size:
            self.event("short datagram")
            return
        length, kind, flags, _ = HEADER.unpack(data[:HEADER.size])
        body = data[HEADER.size:length]
        if kind != KEEP_ALIVE or flags != 0 or length != len(data):
            self.event("unexpected datagram %d" % kind)
            return
        message = self.m.KeepAliveMessage.FromString(body)
        if message.id != self.login.user_id or message.user_hmac != self.authenticator():
            self.invalid += 1
            self.event("keep-alive not authorized")
            return
        self.valid += 1
        first = self.valid == 1
        if first and self.damaged:
            for bad in self.damaged_datagrams(body):
                self.sock.sendto(bad, peer)
        if self.answers is None or self.answered < self.answers:
            self.sock.sendto(plain_frame(KEEP_ALIVE, body), peer)
            self.answered += 1
            self.event("keep-alive %d answered" % self.valid)
        else:
            self.event("keep-alive %d not answered" % self.valid)
        if first and self.gateway is not None:
            change = self.m.GatewayActivityChangedMessage(user_id=self.login.user_id, name="gw-a",
                                                          is_active=self.gateway)
            change.access_addresses.add(ip=self.gateway_address[0], port=self.gateway_address[1])
            self.sock.sendto(plain_frame(GATEWAY_ACTIVITY, change.SerializeToString()), peer)
            self.event("gateway activity sent")
        if first and self.logout is not None:
            order = self.m.LogoutMessage(id=self.login.user_id, reason=self.logout, user_hmac=self.authenticator(),
                                         logout_reason=self.logout_text)
            self.sock.sendto(plain_frame(LOGOUT, order.SerializeToString()), peer)
            self.event("logout %d sent" % self.logout)


def listen(address, port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(4)
    return server


def serve_connections(server_socket, server, connections, timeout=30.0):
    server_socket.settimeout(timeout)
    for number in range(connections):
        try:
            conn, peer = server_socket.accept()
        except socket.timeout:
            server.event("no connection %d" % (number + 1))
            return
        except OSError:
            return  # the listening socket was closed
        server.event("connection %d from %s" % (number + 1, peer[0]))
        with conn:
            conn.settimeout(timeout)
            server.serve(conn)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stubs", required=True, help="folder of the generated messages_pb2")
    parser.add_argument("--zelk", required=True, help="path of zelk_reference.py")
    parser.add_argument("--zone-key", required=True, help="the zone authentication key, 64 hex digits")
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=892)
    parser.add_argument("--user-id", type=int, default=1234)
    parser.add_argument("--server-id", type=int, default=7)
    parser.add_argument("--connections", type=int, default=1)
    parser.add_argument("--misbehave", default="none", choices=sorted(MISBEHAVIOURS))
    parser.add_argument("--keep-alive", type=float, default=0.0, metavar="SECONDS",
                        help="also answer keep-alives on UDP 893 for this long after the first connection")
    parser.add_argument("--keep-alive-answers", type=int, default=None, metavar="N",
                        help="answer only the first N keep-alives (default: all)")
    parser.add_argument("--logout-reason", type=int, default=None, help="order a logout after the first keep-alive")
    parser.add_argument("--logout-text", default="", help="the logout order's reason text")
    parser.add_argument("--gateway-activity", choices=["active", "inactive"], default=None,
                        help="report a gateway activity change after the first keep-alive")
    parser.add_argument("--damaged", action="store_true",
                        help="send damaged and forged datagrams before the first answer")
    parser.add_argument("--mfa", default="none", choices=sorted(SECOND_FACTORS), help="the second factor asked")
    parser.add_argument("--mfa-code", default="123456", help="the one-time code the server accepts")
    parser.add_argument("--push-delay", type=float, default=0.0, help="seconds until the push is accepted")
    parser.add_argument("--hostile-modern-policies", type=int, default=0, metavar="N",
                        help="send N modern policies of 16 addresses and 16 ports in each list "
                             "(65,536 records each) in place of the download's one")
    parser.add_argument("--signing-cert", help="certificate login: the server's signing certificate (PEM)")
    parser.add_argument("--signing-key", help="certificate login: its private key (PEM)")
    parser.add_argument("--client-ca", help="certificate login: the users' authority (PEM)")
    parser.add_argument("--foreign-cert", help="certificate login: a signer outside the client's trust store")
    parser.add_argument("--foreign-key", help="certificate login: its private key")
    args = parser.parse_args(argv)
    pki = None
    if args.signing_cert or args.signing_key or args.client_ca:
        if not (args.signing_cert and args.signing_key and args.client_ca):
            parser.error("the certificate login needs --signing-cert, --signing-key and --client-ca")
        pki = Pki(args.signing_cert, args.signing_key, args.client_ca, args.foreign_cert, args.foreign_key)
    key = bytes.fromhex(args.zone_key)
    if len(key) != 32:
        parser.error("the zone key is 32 bytes")
    sys.path.insert(0, args.stubs)
    import messages_pb2
    server = ManagementServer(messages_pb2, load_module("zelk_reference", args.zelk), key, args.user_id,
                              args.server_id, args.misbehave, report=lambda text: print(text, flush=True), pki=pki,
                              mfa=args.mfa, mfa_code=args.mfa_code, push_delay=args.push_delay)
    if args.hostile_modern_policies > 0:
        scripted = server.configuration()
        server.custom_configuration = lambda m: [
            (kind, hostile_modern_policies(m, args.hostile_modern_policies) if kind == 31 else message, encrypt,
             compress, ack) for kind, message, encrypt, compress, ack in scripted]
    keep_alive = None
    if args.keep_alive > 0:
        gateway = None if args.gateway_activity is None else args.gateway_activity == "active"
        keep_alive = KeepAliveServer(messages_pb2, server, args.listen, KEEP_ALIVE_PORT, args.keep_alive_answers,
                                     args.logout_reason, args.logout_text, gateway, args.damaged,
                                     report=lambda text: print(text, flush=True))
    with listen(args.listen, args.port) as server_socket:
        serve_connections(server_socket, server, args.connections)
    if keep_alive is not None:
        keep_alive.serve(time.monotonic() + args.keep_alive)
        keep_alive.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
