"""A bare service built from the generated bases, started the way the programs
start theirs (fixed credential files, fixed ports, the option file), called over
mutual TLS from an independent Python client:
  - every method of PraxC, ClientAgent and Client answers UNIMPLEMENTED;
  - the health service answers SERVING for the service's full name, NOT_FOUND for others;
  - callers without an allowed certificate are refused;
  - the tunnel service takes requests up to its receive-limit setting.

Writes /etc/xant: runs only inside the sandbox (QUILOX_SANDBOX=1), with a private network.

Usage: bare_service_check.py STUB_DIR SERVER_BINARY
"""
import datetime
import ipaddress
import os
import subprocess
import sys
import unittest

STUBS, SERVER = sys.argv[1], sys.argv[2]
sys.path.insert(0, STUBS)

import grpc  # noqa: E402
import client_agent_pb2  # noqa: E402
import client_pb2  # noqa: E402
import health_pb2  # noqa: E402
import messages_pb2  # noqa: E402
import prax_c_pb2  # noqa: E402
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import ec  # noqa: E402
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID  # noqa: E402

CONFIGS = "/etc/xant"
RECEIVE_DIR = "/etc/xant/cert"
RECEIVE_LIMIT = 6 * 1024 * 1024

# service -> (port, full name, method count, server pair, caller pair)
SERVICES = {
    "PraxC": (1999, "quilox.prax_c_messages.PraxC", 7, "cert/prax_receive", "prax_send",
              prax_c_pb2.DESCRIPTOR.services_by_name["PraxC"]),
    "ClientAgent": (2010, "quilox.client_agent_messages.ClientAgent", 11, "cert/client_agent_receive",
                    "client_send", client_agent_pb2.DESCRIPTOR.services_by_name["ClientAgent"]),
    "Client": (2020, "quilox.client_messages.Client", 1, "client_receive", "client_send",
               client_pb2.DESCRIPTOR.services_by_name["Client"]),
}


def pem_key(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


class Pki:
    """A CA and leaves for 127.0.0.1, usable by servers and clients."""

    def __init__(self, ca_name):
        self.key = ec.generate_private_key(ec.SECP256R1())
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, ca_name)])
        now = datetime.datetime.utcnow()
        self.name = name
        self.cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                     .public_key(self.key.public_key()).serial_number(x509.random_serial_number())
                     .not_valid_before(now - datetime.timedelta(minutes=5))
                     .not_valid_after(now + datetime.timedelta(days=1))
                     .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                     .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                                    critical=True)
                     .sign(self.key, hashes.SHA256()))

    def leaf(self, common_name):
        key = ec.generate_private_key(ec.SECP256R1())
        now = datetime.datetime.utcnow()
        cert = (x509.CertificateBuilder()
                .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)]))
                .issuer_name(self.name).public_key(key.public_key())
                .serial_number(x509.random_serial_number())
                .not_valid_before(now - datetime.timedelta(minutes=5))
                .not_valid_after(now + datetime.timedelta(days=1))
                .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH,
                                                      ExtendedKeyUsageOID.CLIENT_AUTH]), critical=False)
                .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                               critical=False)
                .sign(self.key, hashes.SHA256()))
        return pem_key(key), cert.public_bytes(serialization.Encoding.PEM)

    def ca_pem(self):
        return self.cert.public_bytes(serialization.Encoding.PEM)


def write(path, data, mode):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


class BareServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.environ.get("QUILOX_SANDBOX") != "1":
            raise unittest.SkipTest("runs only inside the test sandbox (QUILOX_SANDBOX=1)")
        os.makedirs(RECEIVE_DIR, exist_ok=True)
        cls.pki = Pki("quilox-loopback-ca")
        write(os.path.join(CONFIGS, "ca.crt"), cls.pki.ca_pem(), 0o644)
        cls.callers = {}
        for name in ["client_send", "client_receive", "prax_send", "cert/client_agent_receive",
                     "cert/prax_receive"]:
            key, crt = cls.pki.leaf(os.path.basename(name))
            write(os.path.join(CONFIGS, name + ".key"), key, 0o600)
            write(os.path.join(CONFIGS, name + ".crt"), crt, 0o644)
            cls.callers[os.path.basename(name)] = (key, crt)
        cls.callers["intruder"] = cls.pki.leaf("intruder")
        cls.foreign = Pki("quilox-loopback-ca")  # same name, other key
        cls.callers["foreign_prax_send"] = cls.foreign.leaf("prax_send")
        with open(os.path.join(CONFIGS, "client.ini"), "w") as f:
            f.write("[XANT]\nGrpcReceiveLimit=%d\n" % RECEIVE_LIMIT)

        # The server carries its own sanitizer runtime when it has one.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        cls.server = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        line = cls.server.stdout.readline().strip()
        if line != "ready":
            cls.server.kill()
            raise AssertionError("server did not start: %r" % line)

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "server", None) is not None:
            cls.server.stdin.close()
            try:
                rc = cls.server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                cls.server.kill()
                raise
            assert rc == 0, "server exited with %d" % rc

    def channel(self, service, caller=None):
        port, _, _, _, default_caller, _ = SERVICES[service]
        key, crt = self.callers[caller or default_caller]
        credentials = grpc.ssl_channel_credentials(root_certificates=self.pki.ca_pem(), private_key=key,
                                                   certificate_chain=crt)
        return grpc.secure_channel("127.0.0.1:%d" % port, credentials)

    @staticmethod
    def call(channel, path, request=b"", streaming=False, timeout=10):
        identity = lambda b: b  # noqa: E731
        if streaming:
            stub = channel.unary_stream(path, request_serializer=identity, response_deserializer=identity)
            return list(stub(request, timeout=timeout))
        stub = channel.unary_unary(path, request_serializer=identity, response_deserializer=identity)
        return stub(request, timeout=timeout)

    def code_of(self, channel, path, request=b"", streaming=False):
        try:
            self.call(channel, path, request, streaming)
        except grpc.RpcError as error:
            return error.code()
        return grpc.StatusCode.OK

    def health(self, channel, name):
        request = health_pb2.HealthCheckRequest(service=name).SerializeToString()
        try:
            reply = self.call(channel, "/grpc.health.v1.Health/Check", request)
        except grpc.RpcError as error:
            return error.code()
        return health_pb2.HealthCheckResponse.FromString(reply).status

    def test_every_method_is_unimplemented(self):
        for service, (_, full_name, count, _, _, descriptor) in SERVICES.items():
            self.assertEqual(descriptor.full_name, full_name)
            self.assertEqual(len(descriptor.methods), count)
            with self.channel(service) as channel:
                for method in descriptor.methods:
                    with self.subTest(method.full_name):
                        path = "/%s/%s" % (full_name, method.name)
                        streaming = method.name == "update"
                        self.assertEqual(self.code_of(channel, path, streaming=streaming),
                                         grpc.StatusCode.UNIMPLEMENTED)

    def test_health_serves_the_full_service_name_only(self):
        names = [full for (_, full, _, _, _, _) in SERVICES.values()]
        for service, (_, full_name, _, _, _, _) in SERVICES.items():
            with self.channel(service) as channel:
                with self.subTest(service):
                    self.assertEqual(self.health(channel, full_name), health_pb2.HealthCheckResponse.SERVING)
                    for other in [n for n in names if n != full_name] + [service, "grpc.health.v1.Health",
                                                                         full_name + "x"]:
                        self.assertEqual(self.health(channel, other), grpc.StatusCode.NOT_FOUND, other)
                    # Watch is served too: its first answer is the current status.
                    stub = channel.unary_stream("/grpc.health.v1.Health/Watch",
                                                request_serializer=lambda b: b, response_deserializer=lambda b: b)
                    stream = stub(health_pb2.HealthCheckRequest(service=full_name).SerializeToString(), timeout=10)
                    first = health_pb2.HealthCheckResponse.FromString(next(stream))
                    stream.cancel()
                    self.assertEqual(first.status, health_pb2.HealthCheckResponse.SERVING)

    def test_callers_without_an_allowed_certificate_are_refused(self):
        check = "/grpc.health.v1.Health/Check"
        cases = [
            ("PraxC", "client_send", grpc.StatusCode.UNAUTHENTICATED),  # verified, but not the tunnel's caller
            ("PraxC", "intruder", grpc.StatusCode.UNAUTHENTICATED),
            ("ClientAgent", "prax_send", grpc.StatusCode.UNAUTHENTICATED),
            ("Client", "intruder", grpc.StatusCode.UNAUTHENTICATED),
            ("PraxC", "foreign_prax_send", grpc.StatusCode.UNAVAILABLE),  # signed by another CA
        ]
        for service, caller, expected in cases:
            with self.subTest(service=service, caller=caller):
                with self.channel(service, caller) as channel:
                    self.assertEqual(self.code_of(channel, check), expected)
        with self.subTest("no client certificate"):
            credentials = grpc.ssl_channel_credentials(root_certificates=self.pki.ca_pem())
            with grpc.secure_channel("127.0.0.1:1999", credentials) as channel:
                self.assertEqual(self.code_of(channel, check), grpc.StatusCode.UNAVAILABLE)

    def test_tunnel_service_receive_limit_comes_from_the_setting(self):
        def policies_request(size):
            policy = messages_pb2.ModernPolicy(policy_name="x", source_tunnel_value="1" * 150)
            request = prax_c_pb2.PoliciesRequest()
            one = len(policy.SerializeToString()) + 3
            for _ in range(size // one):
                request.modern_policies.modern_policies.append(policy)
            return request.SerializeToString()

        apply_path = "/quilox.prax_c_messages.PraxC/applyPolicies"
        check_rules = "/quilox.client_agent_messages.ClientAgent/ApplyCheckRules"
        five = policies_request(5 * 1024 * 1024)
        seven = policies_request(7 * 1024 * 1024)
        self.assertGreater(len(five), 4 * 1024 * 1024)
        self.assertLess(len(five), RECEIVE_LIMIT)
        self.assertGreater(len(seven), RECEIVE_LIMIT)
        with self.channel("PraxC") as channel:
            # Past gRPC's 4 MiB default, below the setting: reaches the (bare) handler.
            self.assertEqual(self.code_of(channel, apply_path, five), grpc.StatusCode.UNIMPLEMENTED)
            self.assertEqual(self.code_of(channel, apply_path, seven), grpc.StatusCode.RESOURCE_EXHAUSTED)
        with self.channel("ClientAgent") as channel:
            # The agent keeps gRPC's default.
            self.assertEqual(self.code_of(channel, check_rules, five), grpc.StatusCode.RESOURCE_EXHAUSTED)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
