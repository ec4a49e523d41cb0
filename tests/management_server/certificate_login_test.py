#!/usr/bin/python3
"""The client core's certificate login against the Python test management server on 127.0.0.1,
in a private network namespace. The users' authority, the management servers' authority, the
server's signing certificate and a foreign signer are made here; the client's PKCS#12 file by
the openssl command line. A whole login (the server's own key derivation must give the client's
session keys, or the encrypted configuration does not read), then the table of failures.

    certificate_login_test.py LOGIN_DRIVER STUB_DIR ZELK_REFERENCE
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import management_server as ms  # noqa: E402

DRIVER, messages_pb2, ZELK = harness.arguments(sys.argv)
USER_ID = 4321
COMMON_NAME = "alice.certificate"
P12_PASSWORD = "p12 secret"
NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)


def new_key():
    return rsa.generate_private_key(public_exponent=65537, key_size=2048)


def certificate(name, key, issuer_name, issuer_key, ca, serial, not_before=NOW - DAY, not_after=NOW + 30 * DAY):
    builder = (x509.CertificateBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)]))
               .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer_name)]))
               .public_key(key.public_key()).serial_number(serial)
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    return builder.sign(issuer_key, hashes.SHA256())


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


class Material:
    def __init__(self, folder):
        self.folder = folder
        pem = serialization.Encoding.PEM

        def key_file(name, key):
            return write(os.path.join(folder, name), key.private_bytes(
                pem, serialization.PrivateFormat.TraditionalOpenSSL, serialization.NoEncryption()))

        def cert_file(name, cert):
            return write(os.path.join(folder, name), cert.public_bytes(pem))

        users_key, servers_key, foreign_key = new_key(), new_key(), new_key()
        self.users_ca = cert_file("users-ca.pem", certificate("Users CA", users_key, "Users CA", users_key, True, 1))
        self.servers_ca = cert_file("servers-ca.pem", certificate("Servers CA", servers_key, "Servers CA",
                                                                   servers_key, True, 2))
        signing_key = new_key()
        self.signing_key = key_file("signing.key", signing_key)
        self.signing_cert = cert_file("signing.pem", certificate("mgmt.example", signing_key, "Servers CA",
                                                                 servers_key, False, 0x1234))
        self.expired_cert = cert_file("expired.pem", certificate("mgmt.example", signing_key, "Servers CA",
                                                                 servers_key, False, 0x1235, NOW - 30 * DAY,
                                                                 NOW - DAY))
        self.foreign_key = key_file("foreign.key", foreign_key)
        self.foreign_cert = cert_file("foreign.pem", certificate("mgmt.example", foreign_key, "mgmt.example",
                                                                 foreign_key, True, 3))
        # The users' authority must not make a server trusted: a user-issued signer is foreign too.
        user_key = new_key()
        self.user_key = key_file("user.key", user_key)
        self.user_cert = cert_file("user.pem", certificate(COMMON_NAME, user_key, "Users CA", users_key, False,
                                                           0xABC123))
        self.p12 = os.path.join(folder, "user.p12")
        subprocess.run(["openssl", "pkcs12", "-export", "-in", self.user_cert, "-inkey", self.user_key,
                        "-out", self.p12, "-passout", "pass:" + P12_PASSWORD], check=True, capture_output=True)
        # A PKCS#12 file token of a folder: the file at the zone's position signs (sorted by name).
        other_key = new_key()
        other_cert = cert_file("other.pem", certificate("bob.certificate", other_key, "Users CA", users_key, False,
                                                        0xB0B))
        other_key_file = key_file("other.key", other_key)
        self.pfx_folder = os.path.join(folder, "pfx")
        os.mkdir(self.pfx_folder)
        for name, cert, key in (("a-bob.pfx", other_cert, other_key_file), ("b-alice.pfx", self.user_cert,
                                                                             self.user_key)):
            subprocess.run(["openssl", "pkcs12", "-export", "-in", cert, "-inkey", key,
                            "-out", os.path.join(self.pfx_folder, name), "-passout", "pass:" + P12_PASSWORD],
                           check=True, capture_output=True)
        self.store_folder = os.path.join(folder, "store")
        os.mkdir(self.store_folder)
        with open(self.servers_ca, "rb") as f:
            write(os.path.join(self.store_folder, "servers.pem"), f.read())
        self.empty_store = write(os.path.join(folder, "empty.pem"), b"")


class Run:
    def __init__(self, lines, server):
        self.lines = lines
        self.server = server
        self.code = int(next(line.split()[1] for line in lines if line.startswith("errorCode ")))

    def has(self, prefix):
        return any(line.startswith(prefix) for line in self.lines)


SOFTHSM_MODULE = next((p for p in ("/usr/lib/softhsm/libsofthsm2.so",
                                    "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so") if os.path.exists(p)), None)
HSM_PIN = "1234"


def softhsm_token(material):
    """A softhsm2 token in the test's folder holding the user's key and certificate; its environment."""
    conf = os.path.join(material.folder, "softhsm2.conf")
    tokens = os.path.join(material.folder, "hsm-tokens")
    os.makedirs(tokens, exist_ok=True)
    write(conf, ("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" % tokens).encode())
    env = dict(harness.DRIVER_ENV, SOFTHSM2_CONF=conf)
    pkcs8 = os.path.join(material.folder, "user.pk8")
    der = os.path.join(material.folder, "user.der")
    for argv in (["softhsm2-util", "--init-token", "--free", "--label", "users", "--pin", HSM_PIN, "--so-pin", "5678"],
                 ["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", material.user_key, "-out", pkcs8],
                 ["openssl", "x509", "-in", material.user_cert, "-outform", "DER", "-out", der],
                 ["softhsm2-util", "--import", pkcs8, "--token", "users", "--label", "alice", "--id", "01",
                  "--pin", HSM_PIN],
                 ["pkcs11-tool", "--module", SOFTHSM_MODULE, "--token-label", "users", "--login", "--pin", HSM_PIN,
                  "--write-object", der, "--type", "cert", "--id", "01", "--label", "alice"]):
        subprocess.run(argv, check=True, capture_output=True, env=env)
    return env


def login(material, misbehave="none", *args, signing=None, trust_store=None, token=None, env=None):
    events = []
    cert, key = signing or (material.signing_cert, material.signing_key)
    pki = ms.Pki(cert, key, material.users_ca, material.foreign_cert, material.foreign_key, workdir=material.folder)
    server = ms.ManagementServer(messages_pb2, ZELK, bytes(32), USER_ID, 7, misbehave, report=events.append, pki=pki)
    with harness.serving(server, 4):
        argv = [DRIVER, "user-id=%d" % USER_ID, "deadline-ms=3000", "wait-ms=10", "give-up-ms=20000", "tries=0",
                *(token or ["pkcs12=" + material.p12, "pkcs12-password=" + P12_PASSWORD]),
                "trust-store=" + (material.servers_ca if trust_store is None else trust_store)] + list(args)
        result = subprocess.run(argv, capture_output=True, text=True, timeout=60, env=env or harness.DRIVER_ENV)
    if result.returncode != 0:
        raise AssertionError("driver failed: %s" % result.stderr)
    return Run(result.stdout.splitlines(), server)


class CertificateLoginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.material = Material(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_whole_login_with_a_pkcs12_file(self):
        # A file and a folder as the trust store; fresh randoms and nonces each time.
        for store in (self.material.servers_ca, self.material.store_folder):
            with self.subTest(store=store):
                run = login(self.material, "none", trust_store=store)
                events = run.server.events
                self.assertEqual(0, run.code, (run.lines, events))
                self.assertIn("certificate user %s serial ABC123 cert_req True" % COMMON_NAME, events)
                self.assertIn("client signature verified", events)
                # The download is encrypted under the server's own derived key: acknowledged means
                # the client derived the same session key.
                self.assertIn("ack 25", events)
                self.assertIn("userId %d" % USER_ID, run.lines)
                self.assertTrue(run.has("connected 0 %d" % USER_ID), run.lines)

    def test_whole_login_through_the_certificate_tokens(self):
        m = self.material
        cases = [
            ("PKCS#12 file token", ["certificate-token=pfx", "pkcs12=" + m.p12, "pkcs12-password=" + P12_PASSWORD],
             "zone=0", None),
            ("PKCS#12 folder token, zone 1 signs with the second file",
             ["certificate-token=pfx", "pkcs12=" + m.pfx_folder, "pkcs12-password=" + P12_PASSWORD], "zone=1", None),
        ]
        if SOFTHSM_MODULE and shutil.which("pkcs11-tool"):
            cases.append(("softhsm2 certificate token", ["certificate-token=pkcs11", "pkcs11-module=" + SOFTHSM_MODULE,
                                                        "pkcs11-serial=ABC123", "pkcs11-pin=" + HSM_PIN],
                          "zone=0", softhsm_token(m)))
        else:
            print("softhsm2 or pkcs11-tool missing: the PKCS#11 case is not run")
        for name, token, zone, env in cases:
            with self.subTest(name):
                run = login(m, "none", zone, token=token, env=env)
                self.assertEqual(0, run.code, (run.lines, run.server.events))
                self.assertIn("certificate user %s serial ABC123 cert_req True" % COMMON_NAME, run.server.events)
                self.assertIn("client signature verified", run.server.events)
                self.assertIn("ack 25", run.server.events)

    def test_certificate_token_file_positions_and_failures(self):
        m = self.material
        pfx = ["certificate-token=pfx", "pkcs12=" + m.pfx_folder, "pkcs12-password=" + P12_PASSWORD]
        # Zone 0 of the folder signs with the first file, bob's, not alice's.
        run = login(m, "none", "zone=0", token=pfx)
        self.assertIn("certificate user bob.certificate serial 0B0B cert_req True", run.server.events)
        # No file at zone 5's position: no certificate, nothing signed.
        run = login(m, "none", "zone=5", token=pfx)
        self.assertNotEqual(0, run.code, run.lines)
        self.assertNotIn("client signature verified", run.server.events)
        # The token's store is still checked: a foreign signer is refused.
        run = login(m, "pki-foreign-signer", token=pfx[:1] + ["pkcs12=" + m.p12, pfx[2]])
        self.assertEqual(290, run.code, run.lines)

    def test_keep_alive_authenticator_uses_the_servers_mac_key(self):
        import hashlib
        import hmac
        import struct
        run = login(self.material, "none")
        self.assertEqual(0, run.code, run.lines)
        expected = hmac.new(run.server.keys.mac, struct.pack("<I", USER_ID), hashlib.sha256).digest()[:16]
        line = next(line for line in run.lines if line.startswith("keepAliveUser "))
        self.assertIn("hmac=" + expected.hex().upper(), line)

    def test_failures(self):
        m = self.material
        cases = [
            # name, misbehaviour, options, code
            ("foreign signer", "pki-foreign-signer", {}, 290),
            ("signer issued by the users' authority", "none",
             {"signing": (m.user_cert, m.user_key)}, 290),
            ("no trust store", "none", {"trust_store": os.path.join(m.folder, "missing.pem")}, 290),
            ("empty trust store", "none", {"trust_store": m.empty_store}, 290),
            ("trust store set to nothing", "none", {"trust_store": ""}, 290),
            ("wrong random", "pki-wrong-random", {}, 297),
            ("wrong client nonce", "pki-wrong-client-nonce", {}, 293),
            ("nonce of 15 bytes", "nonce-15", {}, 291),
            ("nonce of 17 bytes", "nonce-17", {}, 291),
            ("damaged CMS", "pki-damaged-cms", {}, 290),
            ("empty signature", "pki-empty-signature", {}, 298),
            # The chain check against the store already refuses a signer outside its validity period.
            ("expired signing certificate", "none", {"signing": (m.expired_cert, m.signing_key)}, 290),
        ]
        for name, misbehave, options, code in cases:
            with self.subTest(name):
                run = login(self.material, misbehave, **options)
                self.assertEqual(code, run.code, (run.lines, run.server.events))
                self.assertFalse(run.has("connected "), run.lines)
                self.assertNotIn("authenticated", run.server.events)
                if misbehave.startswith("nonce-"):
                    # Refused before anything is signed: the third message never comes.
                    self.assertNotIn("received 9", " ".join(run.server.events))


if __name__ == "__main__":
    harness.skip_unless_sandboxed()
    unittest.main(argv=sys.argv[:1], verbosity=2)
