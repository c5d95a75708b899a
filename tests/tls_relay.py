#!/usr/bin/env python3
"""Ends TLS in front of a plain-HTTP service on 127.0.0.1, as a load balancer in front of
the real scan service does: `tls_relay.py CERT KEY BACKEND_PORT` listens on a free port of
127.0.0.1, prints it on one line, and relays each connection's bytes to the backend and
back until either side ends. Runs until it is killed."""
import select
import socket
import ssl
import sys
import threading


def relay(raw, context, backend_port):
    try:
        tls = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    try:
        up = socket.create_connection(("127.0.0.1", backend_port))
    except OSError:
        tls.close()
        return
    # One thread per connection reads both sides in turn: OpenSSL's connection state must
    # not be used from two threads at once.
    try:
        while True:
            ready = [tls] if tls.pending() else []
            if not ready:
                ready, _, _ = select.select([tls, up], [], [], 60)
                if not ready:
                    return
            for side in ready:
                data = side.recv(65536)
                if not data:
                    return
                (up if side is tls else tls).sendall(data)
    except (ssl.SSLError, OSError):
        return
    finally:
        tls.close()
        up.close()


def main():
    cert, key, backend_port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=relay, args=(conn, context, backend_port), daemon=True).start()


if __name__ == "__main__":
    main()
