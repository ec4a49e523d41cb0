#!/usr/bin/python3
r"""A test management server for the client's login, written from the protocol: the 14-byte
little-endian frame header (total length, type, flags, timestamp), LZ4 bodies (4-byte raw
length, then the block), zelk2fast-CBC bodies under the session key with a zero IV and PKCS#7
padding, the server side of the token handshake (frame types 3 to 6, then 11) and a scripted
configuration download, each message checked for the acknowledgement the protocol asks for.

Run by hand:
    management_server.py --stubs DIR --zelk zelk_reference.py --zone-key HEX \
        [--listen 127.0.0.1] [--port 892] [--user-id N] [--server-id N] [--misbehave CASE] \
        [--connections N]

It serves --connections logins one after the other (default 1) and prints one line per event.
--misbehave names one deviation (see MISBEHAVIOURS).
"""

import argparse
import hashlib
import importlib.util
import os
import socket
import struct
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


class ManagementServer:
    def __init__(self, messages, zelk, zone_key, user_id=1234, server_id=7, misbehave="none",
                 returned_user_id=None, report=print, configuration=None):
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
        # A callable giving another download list (same form as configuration()).
        self.custom_configuration = configuration
        self.health_responses = []

    def event(self, text):
        self.events.append(text)
        self.report(text)

    def configuration(self):
        """The scripted download: (type, message, encrypt, compress, acknowledgement)."""
        m = self.m
        if self.custom_configuration is not None:
            return self.custom_configuration(m)
        neighbor = m.ServerNeighborMessage(servers=[m.ServerNeighbor(id=8, name="backup", weight=10)])
        return [
            (12, m.ClientOptionsMessage(enable_keep_alive=True, enable_notify_updates=True), True, False, "empty"),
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

    def serve(self, conn):
        link = Link(conn, self.zelk)
        try:
            self.handshake(link)
            if self.keys is not None:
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
        self.drain(link)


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
    args = parser.parse_args(argv)
    key = bytes.fromhex(args.zone_key)
    if len(key) != 32:
        parser.error("the zone key is 32 bytes")
    sys.path.insert(0, args.stubs)
    import messages_pb2
    server = ManagementServer(messages_pb2, load_module("zelk_reference", args.zelk), key, args.user_id,
                              args.server_id, args.misbehave, report=lambda text: print(text, flush=True))
    with listen(args.listen, args.port) as server_socket:
        serve_connections(server_socket, server, args.connections)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
