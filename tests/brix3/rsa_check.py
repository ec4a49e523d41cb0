#!/usr/bin/python3
"""Independent RSA checks of what the Brix3 token and library produce, with python3-cryptography.

Numbers and byte strings are hexadecimal; results go to standard output.
  verify N E HASH DIGEST SIGNATURE        "valid" or "invalid" (PKCS#1 v1.5 over a digest)
  verify-cert CERTIFICATE HASH DIGEST SIGNATURE   the same with the key of a PEM certificate
  encrypt N E PADDING DATA                the ciphertext
  decrypt N E D P Q PADDING DATA          the plaintext
  pair N E D P Q                          "valid" when the numbers make one RSA key
HASH is sha1, sha256, sha384 or sha512; PADDING is pkcs1 or oaep (SHA-1, MGF1 with SHA-1).
"""
import sys

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding, rsa, utils

HASHES = {"sha1": hashes.SHA1, "sha256": hashes.SHA256, "sha384": hashes.SHA384, "sha512": hashes.SHA512}


def scheme(name):
    if name == "pkcs1":
        return padding.PKCS1v15()
    return padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None)


def number(text):
    return int(text, 16)


def public_key(n, e):
    return rsa.RSAPublicNumbers(number(e), number(n)).public_key()


def private_key(n, e, d, p, q):
    n, e, d, p, q = (number(x) for x in (n, e, d, p, q))
    return rsa.RSAPrivateNumbers(p, q, d, rsa.rsa_crt_dmp1(d, p), rsa.rsa_crt_dmq1(d, q), rsa.rsa_crt_iqmp(p, q),
                                 rsa.RSAPublicNumbers(e, n)).private_key()


def verify(key, hash_name, digest, signature):
    try:
        key.verify(bytes.fromhex(signature), bytes.fromhex(digest), padding.PKCS1v15(),
                   utils.Prehashed(HASHES[hash_name]()))
        return "valid"
    except InvalidSignature:
        return "invalid"


def main(args):
    command = args[0]
    if command == "verify":
        return verify(public_key(args[1], args[2]), *args[3:6])
    if command == "verify-cert":
        with open(args[1], "rb") as f:
            certificate = x509.load_pem_x509_certificate(f.read())
        return verify(certificate.public_key(), *args[2:5])
    if command == "encrypt":
        return public_key(args[1], args[2]).encrypt(bytes.fromhex(args[4]), scheme(args[3])).hex()
    if command == "decrypt":
        return private_key(*args[1:6]).decrypt(bytes.fromhex(args[7]), scheme(args[6])).hex()
    if command == "pair":
        try:
            private_key(*args[1:6])
            return "valid"
        except ValueError:
            return "invalid"
    raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    print(main(sys.argv[1:]))
