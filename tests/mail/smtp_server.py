#!/usr/bin/env python3
"""A real SMTP server for the mail tests, on 127.0.0.1 at a free port.

Usage: smtp_server.py FOLDER [--refuse ADDRESS]...

Prints "PORT <n>" once it accepts connections. Appends every command it handles to FOLDER/events.log
(one line each: "HELO name", "MAIL address", "RCPT address", "REFUSED address", "DATA n", "QUIT")
and writes each received message n as FOLDER/<n>.from, FOLDER/<n>.to (one recipient a line) and
FOLDER/<n>.eml (the data as received, dot-unstuffed, without the end mark). Recipients given with
--refuse are answered with 550. Runs until SIGTERM or SIGINT.
"""

import argparse
import pathlib
import signal
import socket
import threading

from aiosmtpd.controller import Controller


class RecordingHandler:
    def __init__(self, folder, refused):
        self.folder = pathlib.Path(folder)
        self.refused = set(refused)
        self.count = 0
        self.lock = threading.Lock()

    def log(self, line):
        with self.lock, open(self.folder / "events.log", "a", encoding="utf-8", errors="surrogateescape") as log:
            log.write(line + "\n")

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        self.log("HELO " + hostname)
        return "250 " + server.hostname

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        self.log("MAIL " + address)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            self.log("REFUSED " + address)
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        self.log("RCPT " + address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        (self.folder / ("%d.from" % n)).write_text(envelope.mail_from, encoding="utf-8", errors="surrogateescape")
        (self.folder / ("%d.to" % n)).write_text("".join(r + "\n" for r in envelope.rcpt_tos),
                                                 encoding="utf-8", errors="surrogateescape")
        (self.folder / ("%d.eml" % n)).write_bytes(envelope.original_content)
        self.log("DATA %d" % n)
        return "250 2.0.0 Message %d accepted" % n

    async def handle_QUIT(self, server, session, envelope):
        self.log("QUIT")
        return "221 Bye"


class BoundController(Controller):
    """A controller serving on a socket that is already bound, so that the port is known and free."""

    def __init__(self, handler, sock, **kwargs):
        self.sock = sock
        host, port = sock.getsockname()
        super().__init__(handler, hostname=host, port=port, **kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--refuse", action="append", default=[])
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    controller = BoundController(RecordingHandler(args.folder, args.refuse), sock,
                                 server_hostname="grumbex-test-server")
    controller.start()
    print("PORT %d" % sock.getsockname()[1], flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
