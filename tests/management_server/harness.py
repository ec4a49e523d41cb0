"""What the login tests share: the command line (driver, generated messages, zelk reference),
the driver's environment and the test server served on 127.0.0.1:892 in the background."""

import contextlib
import os
import socket
import sys
import threading

import management_server as ms

# The driver is a program of its own: the sanitizer runtime preloaded for Python must not reach it.
DRIVER_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def arguments(argv):
    """(driver path, messages_pb2 module, zelk reference module) from LOGIN_DRIVER STUB_DIR ZELK_REFERENCE."""
    driver, stubs, zelk_path = argv[1:4]
    sys.path.insert(0, stubs)
    import messages_pb2
    return driver, messages_pb2, ms.load_module("zelk_reference", zelk_path)


@contextlib.contextmanager
def serving(server, connections, timeout=20.0, port=892):
    listener = ms.listen("127.0.0.1", port)
    thread = threading.Thread(target=ms.serve_connections, args=(listener, server, connections, timeout),
                              daemon=True)
    thread.start()
    try:
        yield
    finally:
        listener.shutdown(socket.SHUT_RDWR)
        listener.close()
        thread.join(10)


def skip_unless_sandboxed():
    if os.geteuid() != 0 or os.environ.get("QUILOX_SANDBOX") != "1":
        print("SKIP: needs root in the sandbox's network namespace")
        sys.exit(77)
