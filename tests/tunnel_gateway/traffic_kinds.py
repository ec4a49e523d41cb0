"""Three kinds of traffic for tunnels with and without compression, and what the test gateway
must have seen of each."""
import os

TEXT = b"GET /reports/2024/summary.html HTTP/1.1\r\nHost: intranet.example\r\nAccept: text/html\r\n\r\n"
# LZO shrinks the last two, not the first.
PAYLOADS = {"random": os.urandom, "zeros": bytes, "text": lambda size: (TEXT * (size // len(TEXT) + 1))[:size]}
COMPRESSIBLE = ("zeros", "text")


def assert_compression(case, compression, kind, before, after):
    """The gateway's stats before and after one kind of traffic, as the policy's compression
    says: nothing compressed when it is off; with it on, compressible traffic compressed both
    ways, and long packets that do not shrink sent plain (the gateway refuses any that would
    have shrunk)."""
    compressed = (after["compressed_in"] - before["compressed_in"], after["compressed_out"] - before["compressed_out"])
    if not compression:
        case.assertEqual(compressed, (0, 0), after)
    elif kind in COMPRESSIBLE:
        case.assertGreater(min(compressed), 0, after)
    else:
        case.assertGreater(after["plain_in"] - before["plain_in"], 0, after)
