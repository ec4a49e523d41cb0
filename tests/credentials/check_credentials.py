"""Independent checks of the installed loopback credentials.

Runs make-credentials.sh (credwright underneath) into the sandbox's /etc/xant, then
checks the files with the openssl command line and python3-cryptography, and talks
over mutual TLS between the suite's C++ server and client and a grpcio peer.

    check_credentials.py MAKE_CREDENTIALS CREDWRIGHT PEER_SERVER PEER_CLIENT
"""
import datetime
import ipaddress
import os
import stat
import subprocess
import sys
import tempfile
import unittest
from concurrent import futures

import grpc
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.oid import ExtendedKeyUsageOID, ExtensionOID, NameOID, SignatureAlgorithmOID

MAKE, CREDWRIGHT, PEER_SERVER, PEER_CLIENT = sys.argv[1:5]
del sys.argv[1:5]
# The programs under test carry their own sanitizer runtime: do not hand them this one.
os.environ.pop("LD_PRELOAD", None)

CA = "/etc/xant/ca.crt"
LEAVES = {
    "client_send": "/etc/xant",
    "client_receive": "/etc/xant",
    "prax_send": "/etc/xant",
    "client_agent_receive": "/etc/xant/cert",
    "prax_receive": "/etc/xant/cert",
}
OPTION_FILE = "/etc/xant/client.ini"
HEALTH_CHECK = "/grpc.health.v1.Health/Check"
SERVING = b"\x08\x01"  # HealthCheckResponse{status: SERVING}
DAYS = 30
LEFT_IN_TMP = []  # what make-credentials.sh left in the sandbox's empty /tmp
# service: (server credential, caller allowed by default, a caller of the same CA that is not)
SERVICES = {
    "PraxC": ("prax_receive", "prax_send", "client_send"),
    "ClientAgent": ("client_agent_receive", "client_send", "prax_send"),
    "Client": ("client_receive", "client_send", "client_receive"),
}


def leaf_paths(name, base=None):
    folder = base or LEAVES[name]
    return os.path.join(folder, name + ".key"), os.path.join(folder, name + ".crt")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def ext_list(cert):
    return [(e.oid, e.critical) for e in cert.extensions]


class Installed(unittest.TestCase):
    """What make-credentials.sh leaves under /etc/xant."""

    @classmethod
    def setUpClass(cls):
        cls.ca = x509.load_pem_x509_certificate(read(CA))

    def test_every_leaf_verifies_strictly_for_server_and_client_use_on_127_0_0_1(self):
        for name in LEAVES:
            for purpose in ("sslserver", "sslclient"):
                with self.subTest(name=name, purpose=purpose):
                    run = subprocess.run(
                        ["openssl", "verify", "-x509_strict", "-purpose", purpose, "-verify_ip", "127.0.0.1",
                         "-CAfile", CA, leaf_paths(name)[1]], capture_output=True, text=True)
                    self.assertEqual(0, run.returncode, run.stdout + run.stderr)
        run = subprocess.run(["openssl", "verify", "-x509_strict", "-verify_ip", "127.0.0.2", "-CAfile", CA,
                              leaf_paths("prax_send")[1]], capture_output=True, text=True)
        self.assertNotEqual(0, run.returncode)

    def test_keys_are_owner_only_unencrypted_pkcs8_and_match_their_certificates(self):
        for name in LEAVES:
            with self.subTest(name=name):
                key_path, crt_path = leaf_paths(name)
                self.assertEqual(0o600, stat.S_IMODE(os.stat(key_path).st_mode))
                self.assertEqual(0o644, stat.S_IMODE(os.stat(crt_path).st_mode))
                pem = read(key_path)
                self.assertTrue(pem.startswith(b"-----BEGIN PRIVATE KEY-----\n"))
                key = serialization.load_pem_private_key(pem, password=None)
                cert = x509.load_pem_x509_certificate(read(crt_path))
                self.assertEqual(key.public_key().public_numbers(), cert.public_key().public_numbers())
                self.assertEqual(2048, key.key_size)
                self.assertEqual(65537, key.public_key().public_numbers().e)
                self.assertEqual([name], [a.value for a in cert.subject.get_attributes_for_oid(NameOID.COMMON_NAME)])

    def test_the_ca_key_and_the_work_folder_are_gone(self):
        found = [os.path.join(d, f) for d, _, files in os.walk("/etc") for f in files if f == "ca.key"]
        self.assertEqual([], found)
        self.assertEqual([], LEFT_IN_TMP)

    def test_ca_certificate_fields_and_extensions(self):
        ca = self.ca
        self.assertEqual(x509.Version.v3, ca.version)
        self.assertEqual(ca.subject, ca.issuer)
        self.assertEqual([(NameOID.COMMON_NAME, "quilox-loopback-ca")],
                         [(a.oid, a.value) for a in ca.subject])
        self.assertEqual(64, ca.serial_number.bit_length())
        self.assertEqual(SignatureAlgorithmOID.RSA_WITH_SHA256, ca.signature_algorithm_oid)
        ca.public_key().verify(ca.signature, ca.tbs_certificate_bytes, padding.PKCS1v15(), hashes.SHA256())
        self.assertEqual(datetime.timedelta(days=DAYS), ca.not_valid_after - ca.not_valid_before)
        self.assertEqual([(ExtensionOID.BASIC_CONSTRAINTS, True), (ExtensionOID.KEY_USAGE, True),
                          (ExtensionOID.SUBJECT_KEY_IDENTIFIER, False),
                          (ExtensionOID.AUTHORITY_KEY_IDENTIFIER, False)], ext_list(ca))
        bc = ca.extensions.get_extension_for_class(x509.BasicConstraints).value
        self.assertTrue(bc.ca)
        self.assertIsNone(bc.path_length)
        ku = ca.extensions.get_extension_for_class(x509.KeyUsage).value
        self.assertEqual((True, True), (ku.key_cert_sign, ku.crl_sign))
        self.assertFalse(any([ku.digital_signature, ku.content_commitment, ku.key_encipherment,
                              ku.data_encipherment, ku.key_agreement]))
        ski = ca.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value
        self.assertEqual(x509.SubjectKeyIdentifier.from_public_key(ca.public_key()).digest, ski.digest)
        aki = ca.extensions.get_extension_for_class(x509.AuthorityKeyIdentifier).value
        self.assertEqual(ski.digest, aki.key_identifier)
        self.assertIsNone(aki.authority_cert_issuer)

    def test_leaf_certificate_fields_and_extensions(self):
        ca_ski = self.ca.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest
        serials = set()
        for name in LEAVES:
            with self.subTest(name=name):
                cert = x509.load_pem_x509_certificate(read(leaf_paths(name)[1]))
                self.assertEqual(x509.Version.v3, cert.version)
                self.assertEqual(self.ca.subject, cert.issuer)
                self.assertEqual(64, cert.serial_number.bit_length())
                serials.add(cert.serial_number)
                self.assertEqual(SignatureAlgorithmOID.RSA_WITH_SHA256, cert.signature_algorithm_oid)
                self.ca.public_key().verify(cert.signature, cert.tbs_certificate_bytes, padding.PKCS1v15(),
                                            hashes.SHA256())
                self.assertEqual(datetime.timedelta(days=DAYS), cert.not_valid_after - cert.not_valid_before)
                self.assertLess(cert.not_valid_before, datetime.datetime.utcnow() + datetime.timedelta(seconds=5))
                self.assertEqual([(ExtensionOID.BASIC_CONSTRAINTS, True), (ExtensionOID.KEY_USAGE, True),
                                  (ExtensionOID.EXTENDED_KEY_USAGE, False),
                                  (ExtensionOID.SUBJECT_KEY_IDENTIFIER, False),
                                  (ExtensionOID.AUTHORITY_KEY_IDENTIFIER, False),
                                  (ExtensionOID.SUBJECT_ALTERNATIVE_NAME, False)], ext_list(cert))
                self.assertFalse(cert.extensions.get_extension_for_class(x509.BasicConstraints).value.ca)
                ku = cert.extensions.get_extension_for_class(x509.KeyUsage).value
                self.assertEqual((True, True), (ku.digital_signature, ku.key_encipherment))
                self.assertFalse(any([ku.content_commitment, ku.data_encipherment, ku.key_agreement,
                                      ku.key_cert_sign, ku.crl_sign]))
                self.assertEqual([ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CLIENT_AUTH],
                                 list(cert.extensions.get_extension_for_class(x509.ExtendedKeyUsage).value))
                self.assertEqual(x509.SubjectKeyIdentifier.from_public_key(cert.public_key()).digest,
                                 cert.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value.digest)
                aki = cert.extensions.get_extension_for_class(x509.AuthorityKeyIdentifier).value
                self.assertEqual(ca_ski, aki.key_identifier)
                self.assertIsNone(aki.authority_cert_issuer)
                san = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
                self.assertEqual([x509.IPAddress(ipaddress.IPv4Address("127.0.0.1"))], list(san))
        self.assertEqual(len(LEAVES), len(serials))


class Foreign:
    """A second, unrelated set made by credwright with the same names."""
    dir = None

    @classmethod
    def make(cls):
        cls.dir = tempfile.mkdtemp()
        names = ",".join(LEAVES)
        subprocess.run([CREDWRIGHT, "generate", "--out", cls.dir, "--n", str(len(LEAVES)), "--cn", names,
                        "--name", names, "--days", "1"], check=True, capture_output=True)

    @classmethod
    def paths(cls, name):
        return leaf_paths(name, cls.dir)


def write_option_file(text):
    with open(OPTION_FILE, "w") as f:
        f.write(text)


class CppServer:
    def __init__(self, service):
        self.proc = subprocess.Popen([PEER_SERVER, service, OPTION_FILE], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "PORT":
            self.proc.kill()
            raise RuntimeError("peer server did not start")
        self.port = int(line[1])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)
        self.proc.stdout.close()


def python_check(port, key_crt=None, ca=CA):
    """Health check from grpcio; returns (status code, reply)."""
    key, crt = (read(key_crt[0]), read(key_crt[1])) if key_crt else (None, None)
    creds = grpc.ssl_channel_credentials(root_certificates=read(ca), private_key=key, certificate_chain=crt)
    with grpc.secure_channel("127.0.0.1:%d" % port, creds) as channel:
        try:
            return grpc.StatusCode.OK, channel.unary_unary(HEALTH_CHECK)(b"", timeout=10)
        except grpc.RpcError as e:
            return e.code(), None


class CppServerPythonClient(unittest.TestCase):
    """The suite's servers on their fixed credentials, called by grpcio."""

    def tearDown(self):
        if os.path.exists(OPTION_FILE):
            os.unlink(OPTION_FILE)

    def test_each_service_admits_only_its_verified_caller(self):
        for service, (_, allowed, other) in SERVICES.items():
            with CppServer(service) as server:
                cases = [
                    ("allowed caller", leaf_paths(allowed), grpc.StatusCode.OK),
                    ("caller of the same CA with another name", leaf_paths(other), grpc.StatusCode.UNAUTHENTICATED),
                    ("allowed name from another CA", Foreign.paths(allowed), grpc.StatusCode.UNAVAILABLE),
                    ("no client certificate", None, grpc.StatusCode.UNAVAILABLE),
                ]
                for label, creds, expected in cases:
                    with self.subTest(service=service, case=label):
                        code, reply = python_check(server.port, creds)
                        self.assertEqual(expected, code)
                        if expected == grpc.StatusCode.OK:
                            self.assertEqual(SERVING, reply)

    def test_the_setting_replaces_the_allowed_names(self):
        write_option_file("[LoopbackPeers]\nClientAgentAllowedNames = prax_send, client_receive\n")
        with CppServer("ClientAgent") as server:
            self.assertEqual(grpc.StatusCode.UNAUTHENTICATED, python_check(server.port, leaf_paths("client_send"))[0])
            self.assertEqual(grpc.StatusCode.OK, python_check(server.port, leaf_paths("client_receive"))[0])
            self.assertEqual(grpc.StatusCode.OK, python_check(server.port, leaf_paths("prax_send"))[0])
        write_option_file("[LoopbackPeers]\nPraxCAllowedNames =\n")
        with CppServer("PraxC") as server:
            self.assertEqual(grpc.StatusCode.UNAUTHENTICATED, python_check(server.port, leaf_paths("prax_send"))[0])


class PythonServer:
    def __init__(self, key_crt, ca=CA):
        self.requests = []

        def check(request, context):
            self.requests.append(request)
            return SERVING

        handler = grpc.method_handlers_generic_handler(
            "grpc.health.v1.Health", {"Check": grpc.unary_unary_rpc_method_handler(check)})
        self.server = grpc.server(futures.ThreadPoolExecutor(max_workers=2))
        self.server.add_generic_rpc_handlers((handler,))
        creds = grpc.ssl_server_credentials([(read(key_crt[0]), read(key_crt[1]))], root_certificates=read(ca),
                                            require_client_auth=True)
        self.port = self.server.add_secure_port("127.0.0.1:0", creds)
        self.server.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.stop(None)


def cpp_check(port, key_crt, ca=CA):
    out = subprocess.run([PEER_CLIENT, str(port), ca, key_crt[0], key_crt[1]], capture_output=True, text=True,
                         timeout=30)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    code, _, reply = out.stdout.strip().partition(" ")
    return int(code), bytes.fromhex(reply)


class PythonServerCppClient(unittest.TestCase):
    """grpcio serving mutual TLS, called with the suite's channel credentials."""

    def test_caller_is_served(self):
        with PythonServer(leaf_paths("prax_receive")) as server:
            self.assertEqual((0, SERVING), cpp_check(server.port, leaf_paths("prax_send")))
            self.assertEqual([b""], server.requests)

    def test_caller_of_another_ca_is_refused(self):
        with PythonServer(leaf_paths("prax_receive")) as server:
            self.assertEqual(grpc.StatusCode.UNAVAILABLE.value[0],
                             cpp_check(server.port, Foreign.paths("prax_send"), Foreign.dir + "/ca.crt")[0])
            self.assertEqual([], server.requests)

    def test_server_of_another_ca_is_refused(self):
        with PythonServer(Foreign.paths("prax_receive"), Foreign.dir + "/ca.crt") as server:
            self.assertEqual(grpc.StatusCode.UNAVAILABLE.value[0], cpp_check(server.port, leaf_paths("prax_send"))[0])
            self.assertEqual([], server.requests)


def main():
    if os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: writes /etc/xant; runs only inside the sandbox")
        return 77
    before = set(os.listdir("/tmp"))  # a checkout under /tmp stays visible in the sandbox
    subprocess.run(["bash", MAKE, "--credwright", CREDWRIGHT, "--days", str(DAYS)], check=True)
    LEFT_IN_TMP.extend(sorted(set(os.listdir("/tmp")) - before))
    Foreign.make()
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
