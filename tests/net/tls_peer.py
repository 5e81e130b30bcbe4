#!/usr/bin/env python3
"""A line-protocol server with TLS for the engine's tests, on 127.0.0.1 at a free port.

Usage: tls_peer.py MODE FOLDER [CERT KEY]

Prints "PORT <n>" once it accepts connections, then serves every client by MODE:
  starttls  greets "220 plain" in clear; "STARTTLS" is answered "220 go ahead" and TLS starts
  implicit  TLS from the start, then greets "220 tls"
  inject    as starttls, but the "220 go ahead" comes with a second reply in the same packet
  garbage   as starttls, but after "220 go ahead" it answers the TLS handshake with a line of text
  stall     greets "220 plain"; after "STARTTLS" and "220 go ahead" it takes the handshake in and
            never answers it
  active    as implicit; "CONNECT <port>" makes it connect to 127.0.0.1:<port>, lead the TLS of
            that data connection as the server, send DATA_BYTES bytes through it and close it, then
            answer "226 reused=<True|False>", telling whether the data connection resumed the
            control connection's TLS session
Once greeted, the commands "ECHO <text>" (answered "250 <text>"), "BIG <n>" (a reply of at least n
bytes, "250-" lines then "250 end") and "QUIT" ("221 bye", then the connection ends) are served.
Every command is appended to FOLDER/commands.log, prefixed "tls " when it came encrypted; a failed
handshake appends "handshake failed". Runs until SIGTERM or SIGINT.
"""

import signal
import socket
import socketserver
import ssl
import sys

DATA_BYTES = 300000


class Lines:
    """Reads lines from a socket, keeping what follows a line for the next one."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def readline(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("latin-1")


class Handler(socketserver.BaseRequestHandler):
    def log(self, line):
        with open(self.server.folder + "/commands.log", "a", encoding="latin-1") as out:
            out.write(line + "\n")

    def start_tls(self, sock):
        try:
            return self.server.context.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.log("handshake failed")
            return None

    def handle(self):
        mode = self.server.mode
        sock = self.request
        tls = False
        if mode in ("implicit", "active"):
            sock = self.start_tls(sock)
            if sock is None:
                return
            tls = True
            sock.sendall(b"220 tls\r\n")
        else:
            sock.sendall(b"220 plain\r\n")
        lines = Lines(sock)
        while True:
            try:
                line = lines.readline()
            except (ssl.SSLError, OSError):
                return
            if line is None:
                return
            self.log(("tls " if tls else "") + line)
            command, _, argument = line.partition(" ")
            if command == "STARTTLS" and not tls:
                if mode == "inject":
                    sock.sendall(b"220 go ahead\r\n250 injected\r\n")
                else:
                    sock.sendall(b"220 go ahead\r\n")
                if mode == "garbage":
                    sock.recv(4096)
                    sock.sendall(b"500 this is no TLS at all\r\n")
                    Lines(sock).readline()
                    return
                if mode == "stall":
                    while sock.recv(4096):
                        pass
                    return
                sock = self.start_tls(sock)
                if sock is None:
                    return
                tls = True
                lines = Lines(sock)
            elif command == "ECHO":
                sock.sendall(("250 " + argument + "\r\n").encode("latin-1"))
            elif command == "BIG":
                reply = bytearray()
                row = b"250-" + b"x" * 70 + b"\r\n"
                while len(reply) < int(argument):
                    reply += row
                sock.sendall(bytes(reply) + b"250 end\r\n")
            elif command == "CONNECT" and mode == "active":
                reused = self.send_data(int(argument))
                sock.sendall(("226 reused=%s\r\n" % reused).encode("latin-1"))
            elif command == "QUIT":
                sock.sendall(b"221 bye\r\n")
                return
            else:
                sock.sendall(b"502 unknown\r\n")

    def send_data(self, port):
        data = socket.create_connection(("127.0.0.1", port))
        data = self.server.context.wrap_socket(data, server_side=True)
        reused = data.session_reused
        data.sendall(b"d" * DATA_BYTES)
        # The close alert, without waiting for the client's.
        data.setblocking(False)
        try:
            data.unwrap()
        except (ssl.SSLError, OSError):
            pass
        data.close()
        return reused


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = mode
    server.folder = folder
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if len(sys.argv) > 4:
        server.context.load_cert_chain(sys.argv[3], sys.argv[4])

    def stop(*_):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
