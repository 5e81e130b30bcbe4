#!/usr/bin/env python3
"""Servers that misbehave in one way each, for the mail tests, on 127.0.0.1 at a free port.

Usage: bad_server.py MODE

Prints "PORT <n>" once it accepts connections, then serves every client by MODE:
  silent          accepts and never says anything
  close           accepts and closes at once
  garbage         greets with a line that is no SMTP reply and then stays silent
  refuse          greets with "554" and then stays silent
  no-crlf         greets with "220 ready" without a line end and then stays silent
  close-mid-reply sends the first line of a two-line greeting and half of the second, then closes
  greet-only      greets with "220" and then never answers a command
  split           a small SMTP server whose replies arrive a few bytes at a time, with pauses
  bare-lf         a small SMTP server whose replies end in a bare LF
Runs until SIGTERM or SIGINT.
"""

import signal
import socket
import socketserver
import sys
import time

REPLIES = {
    b"HELO": b"250-grumbex bad server\r\n250 pleased to meet you\r\n",
    b"QUIT": b"221 Bye\r\n",
}


def send_split(sock, data):
    for i in range(0, len(data), 3):
        sock.sendall(data[i:i + 3])
        time.sleep(0.02)


def converse(handler, send):
    send(b"220-grumbex bad server\r\n220 ready\r\n")
    for line in handler.rfile:
        reply = REPLIES.get(line.split()[0].upper() if line.split() else b"", b"502 unknown\r\n")
        send(reply)
        if reply.startswith(b"221"):
            return


def stay_silent(handler):
    while handler.rfile.readline():
        pass


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        mode = self.server.mode
        sock = self.request
        if mode == "silent":
            stay_silent(self)
        elif mode == "close":
            return
        elif mode == "garbage":
            sock.sendall(b"Welcome to nowhere, this is no mail server\r\n")
            stay_silent(self)
        elif mode == "refuse":
            sock.sendall(b"554 5.3.2 No service here\r\n")
            stay_silent(self)
        elif mode == "no-crlf":
            sock.sendall(b"220 ready")
            stay_silent(self)
        elif mode == "close-mid-reply":
            sock.sendall(b"220-first line\r\n220 sec")
            return
        elif mode == "greet-only":
            sock.sendall(b"220 ready\r\n")
            stay_silent(self)
        elif mode == "split":
            converse(self, lambda data: send_split(sock, data))
        elif mode == "bare-lf":
            converse(self, lambda data: sock.sendall(data.replace(b"\r\n", b"\n")))
        else:
            raise SystemExit("unknown mode " + mode)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = sys.argv[1]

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
