#!/usr/bin/python3
"""The client core's certificate login against the Python test management server on 127.0.0.1,
in a private network namespace. The users' authority, the management servers' authority, the
server's signing certificate and a foreign signer are made here; the client's PKCS#12 file by
the openssl command line. A whole login (the server's own key derivation must give the client's
session keys, or the encrypted configuration does not read), then the table of failures.

    certificate_login_test.py LOGIN_DRIVER STUB_DIR ZELK_REFERENCE
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import management_server as ms  # noqa: E402
from pki_material import COMMON_NAME, P12_PASSWORD, HSM_PIN, SOFTHSM_MODULE, Material  # noqa: E402
import pki_material  # noqa: E402

DRIVER, messages_pb2, ZELK = harness.arguments(sys.argv)
USER_ID = 4321


class Run:
    def __init__(self, lines, server):
        self.lines = lines
        self.server = server
        self.code = int(next(line.split()[1] for line in lines if line.startswith("errorCode ")))

    def has(self, prefix):
        return any(line.startswith(prefix) for line in self.lines)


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
                # the client derived the same session key. Every frame got its answer.
                self.assertEqual(run.server.download_types(), run.server.downloaded, events)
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
                          "zone=0", pki_material.softhsm_token(m, harness.DRIVER_ENV)))
        else:
            print("softhsm2 or pkcs11-tool missing: the PKCS#11 case is not run")
        for name, token, zone, env in cases:
            with self.subTest(name):
                run = login(m, "none", zone, token=token, env=env)
                self.assertEqual(0, run.code, (run.lines, run.server.events))
                self.assertIn("certificate user %s serial ABC123 cert_req True" % COMMON_NAME, run.server.events)
                self.assertIn("client signature verified", run.server.events)
                self.assertEqual(run.server.download_types(), run.server.downloaded, run.server.events)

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
