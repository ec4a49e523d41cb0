"""The certificate material of the certificate logins, made with python3-cryptography and the
openssl command line: the users' authority, the management servers' authority, the server's
signing certificate (and an expired one), a foreign signer, the user's key and certificate in
a PKCS#12 file and in a folder of PKCS#12 files, a trust store folder, and a softhsm2 token
holding the user's key and certificate.
"""

import datetime
import os
import subprocess

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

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


SOFTHSM_MODULE = next((p for p in ("/usr/lib/softhsm/libsofthsm2.so",
                                    "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so") if os.path.exists(p)), None)
HSM_PIN = "1234"


def softhsm_token(material, base_env):
    """A softhsm2 token in the test's folder holding the user's key and certificate; its environment."""
    conf = os.path.join(material.folder, "softhsm2.conf")
    tokens = os.path.join(material.folder, "hsm-tokens")
    os.makedirs(tokens, exist_ok=True)
    write(conf, ("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n" % tokens).encode())
    env = dict(base_env, SOFTHSM2_CONF=conf)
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


def fingerprint(cert_path):
    """The certificate's SHA-1 fingerprint in upper-case hex, as a certificate token's zones file is named."""
    with open(cert_path, "rb") as f:
        return x509.load_pem_x509_certificate(f.read()).fingerprint(hashes.SHA1()).hex().upper()
