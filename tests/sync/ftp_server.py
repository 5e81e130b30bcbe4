#!/usr/bin/env python3
"""A real FTP server (pyftpdlib) for the synchronisation tests, on 127.0.0.1 at a free port.

Usage: ftp_server.py ROOT LOG [--user NAME] [--password WORD] [--throttle BYTES_PER_SECOND]
                     [--cut NAME:BYTES ...] [--cert PEM --key KEY [--tls-optional]]

Serves the folder ROOT to the account NAME (default "grumbex") with the password WORD (default
"secret") and every right. Commands and names travel in the Windows Cyrillic code page, as the
program sends them. Appends every command line it receives to LOG (UTF-8, one line each, the
argument of PASS replaced by "***"). With --throttle, data connections move at most that many bytes
a second. With --cut, a download of a file of that name sends only its first BYTES bytes, and the
server then reports the transfer complete (226), as a connection cut on the way would leave it.
With --cert and --key, the server speaks explicit FTPS (AUTH TLS, PBSZ, PROT) with that certificate,
and refuses the login and every transfer in clear unless --tls-optional is given.
Prints "PORT <n>" once it accepts connections and runs until SIGTERM or SIGINT.
"""

import argparse
import asynchat
import logging
import os
import signal

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import ActiveDTP, FTPHandler, ThrottledDTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

ENCODING = "cp1251"


class Cp1251FS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for line in super().format_list(basedir, listing, ignore_err):
            yield line.decode("utf8").encode(ENCODING, "replace")


class HandingOverActiveDTP(ActiveDTP):
    """pyftpdlib's active-mode connector, which forgets its socket once it has handed it over.

    pyftpdlib (1.5.7, as in Debian 12) keeps the descriptor number of a connected active data
    connection in the connector after handing the socket to the data handler. The session's next PORT
    closes the old connector, which unregisters that number from the event loop: by then the number
    belongs to some other connection (another user's control connection, say), which the server then
    never serves again. Clients that make several transfers per session while others connect hang.
    Upstream: https://github.com/giampaolo/pyftpdlib/pull/657
    """

    def handle_connect(self):
        super().handle_connect()
        handler = self.cmd_channel.data_channel
        if handler is not None and handler.socket is self.socket:
            self._fileno = None
            self._closed = True


class Recording:
    abstracted_fs = Cp1251FS
    active_dtp = HandingOverActiveDTP
    cuts = {}
    log_path = None

    def decode(self, data):
        return data.decode(ENCODING, "replace")

    def push(self, s):
        # As FTPHandler.push, in the code page of the names.
        asynchat.async_chat.push(self, s.encode(ENCODING, "replace"))

    def ftp_RETR(self, file):
        cut = self.cuts.get(os.path.basename(file))
        if cut is None:
            return super().ftp_RETR(file)
        with open(file, "rb") as source:
            data = source.read(cut)
        self.push_dtp_data(data, isproducer=False, cmd="RETR")
        return file

    def pre_process_command(self, line, cmd, arg):
        shown = "PASS ***" if cmd == "PASS" else line
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(shown + "\n")
        return super().pre_process_command(line, cmd, arg)


class RecordingHandler(Recording, FTPHandler):
    pass


class RecordingTlsHandler(Recording, TLS_FTPHandler):
    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("log")
    parser.add_argument("--user", default="grumbex")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--cut", action="append", default=[])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--tls-optional", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = RecordingHandler
    if args.cert:
        handler = RecordingTlsHandler
        handler.certfile = args.cert
        handler.keyfile = args.key
        handler.tls_control_required = not args.tls_optional
        handler.tls_data_required = not args.tls_optional
    Recording.authorizer = authorizer
    Recording.log_path = args.log
    handler.banner = "Grumbex test server ready."
    handler.auth_failed_timeout = 0.05
    for rule in args.cut:
        name, _, size = rule.rpartition(":")
        Recording.cuts[name] = int(size)
    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
        handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", 0), handler)

    def stop(*_):
        server.close_all()
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
