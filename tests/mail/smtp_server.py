#!/usr/bin/env python3
"""A real SMTP server for the mail tests, on 127.0.0.1 at a free port.

Usage: smtp_server.py FOLDER [--refuse ADDRESS]... [--cert CERT --key KEY [--starttls | --smtps]]
                             [--login USER:PASSWORD [--only-auth MECHANISM] [--auth-in-clear]]

Prints "PORT <n>" once it accepts connections. Appends every command it handles to FOLDER/events.log
(one line each: "HELO name", "EHLO name", "STARTTLS" once the handshake is done, "AUTH mechanism
login ok|refused", "MAIL address", "RCPT address", "REFUSED address", "DATA n", "QUIT") and writes
each received message n as FOLDER/<n>.from, FOLDER/<n>.to (one recipient a line) and FOLDER/<n>.eml
(the data as received, dot-unstuffed, without the end mark). Everything the clients send is appended
to FOLDER/wire.log as the server reads it (decrypted), with "<TLS>" where TLS took effect.
Recipients given with --refuse are answered with 550.

With a certificate, --starttls offers STARTTLS and --smtps speaks TLS from the first byte. --login
accepts that one account (AUTH PLAIN and LOGIN, or only the mechanism given), only under TLS unless
--auth-in-clear. Runs until SIGTERM or SIGINT.
"""

import argparse
import pathlib
import signal
import socket
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


class RecordingHandler:
    def __init__(self, folder, refused):
        self.folder = pathlib.Path(folder)
        self.refused = set(refused)
        self.count = 0
        self.lock = threading.Lock()

    def log(self, line):
        with self.lock, open(self.folder / "events.log", "a", encoding="utf-8", errors="surrogateescape") as log:
            log.write(line + "\n")

    def record(self, data):
        with self.lock, open(self.folder / "wire.log", "ab") as wire:
            wire.write(data)

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        self.log("HELO " + hostname)
        return "250 " + server.hostname

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.log("EHLO " + hostname)
        return responses

    def handle_STARTTLS(self, server, session, envelope):
        self.record(b"<TLS>")
        self.log("STARTTLS")
        return True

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


class Account:
    """Takes one login and password, and records every attempt without the password."""

    def __init__(self, handler, login, password):
        self.handler = handler
        self.login = login
        self.password = password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        accepted = login == self.login and auth_data.password.decode("utf-8", "replace") == self.password
        self.handler.log("AUTH %s %s %s" % (mechanism, login, "ok" if accepted else "refused"))
        return AuthResult(success=accepted, handled=False)


class RecordingSMTP(SMTP):
    """The SMTP server, writing down what it reads."""

    def connection_made(self, transport):
        # A connection that is encrypted from its start (not one that STARTTLS encrypts).
        if self._original_transport is None and transport.get_extra_info("ssl_object") is not None:
            self.event_handler.record(b"<TLS>")
        super().connection_made(transport)

    def data_received(self, data):
        self.event_handler.record(data)
        super().data_received(data)


class BoundController(Controller):
    """A controller serving on a socket that is already bound, so that the port is known and free."""

    def __init__(self, handler, sock, **kwargs):
        self.sock = sock
        host, port = sock.getsockname()
        super().__init__(handler, hostname=host, port=port, **kwargs)

    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--smtps", action="store_true")
    parser.add_argument("--login")
    parser.add_argument("--only-auth")
    parser.add_argument("--auth-in-clear", action="store_true")
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    handler = RecordingHandler(args.folder, args.refuse)
    options = {}
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.starttls:
            options["tls_context"] = context
        if args.smtps:
            options["ssl_context"] = context
    if args.login:
        login, _, password = args.login.partition(":")
        options["authenticator"] = Account(handler, login, password)
        options["auth_require_tls"] = not args.auth_in_clear
        if args.only_auth:
            options["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN") if m != args.only_auth]
    controller = BoundController(handler, sock, server_hostname="grumbex-test-server", **options)
    controller.start()
    print("PORT %d" % sock.getsockname()[1], flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
