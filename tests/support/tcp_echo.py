"""A TCP round trip through an echo server, shared by the namespace tests."""
import socket
import threading


def echoed(payload, address, port, timeout=10):
    """Sends the payload and closes the sending side; True when all of it comes back."""
    with socket.create_connection((address, port), timeout=timeout) as connection:
        def send():
            connection.sendall(payload)
            connection.shutdown(socket.SHUT_WR)
        sender = threading.Thread(target=send)
        sender.start()
        received = bytearray()
        while True:
            data = connection.recv(65536)
            if not data:
                break
            received += data
        sender.join()
    return bytes(received) == payload
