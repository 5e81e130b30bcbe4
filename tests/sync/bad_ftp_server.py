#!/usr/bin/env python3
"""A scripted FTP server that misbehaves in one way per mode, for the synchronisation tests, on
127.0.0.1 at a free port.

Usage: bad_ftp_server.py MODE LOG

Prints "PORT <n>" once it accepts connections and appends every command line it receives to LOG
(one line each, the argument of PASS replaced by "***"). Runs until SIGTERM or SIGINT.

Modes that break the conversation as a whole:
  silent            accepts and never says anything
  garbage           greets with a line that is no FTP reply
  greeting-refused  greets with "421"
  close-mid-reply   sends the first line of a two-line greeting and half of the second, then closes
  login-refused     answers PASS with "530"
  no-password       answers USER with "230"; PASS is never needed
  silent-after-login  logs in, then never answers again
  close-after-login   logs in, then closes the connection at the next command
  drip-replies      logs in, then writes every reply one byte at a time, a byte every 20 ms
Modes of a working server:
  plain             answers everything in the ordinary way
  split             like plain, every reply written a few bytes at a time with pauses
  bare-lf           like plain, every reply line ended by a bare LF
  refusals          like plain, but refuses TYPE and CWD (502), MKD (550), SYST (500), APPE (502),
                    ALLO (504) and REIN (502)
  type-refused      like plain, but refuses TYPE (502)
  foreign-data      like plain, but every data connection is preceded by one from 127.0.0.2
                    that sends "EVIL"
  keep-existing     like plain, but RNTO refuses a name that exists (DELE it first), as some servers do
  no-rename         like plain, but RNTO refuses every name
  parent-refused    like plain, but refuses "CWD .." (550)
  port-refused-once like plain, but refuses the first PORT (500), and answers a LIST without a port
                    with "425"
  hostile-names     like plain, but every folder lists names that are paths ("../escape.txt",
                    "..\\escape.txt", "C:escape.txt", "/tmp/escape.txt", "..", "../up") beside
                    "BD", "GXUpdate", "Mask.txt" and a base "ok.txt"; RETR serves all of them

A working server knows the files of FILES for RETR and keeps what STOR and APPE send; RNFR and RNTO
rename what it keeps, DELE and RMD forget it. These names
misbehave on RETR: "half.bin" (announces 1000 bytes, sends 500, then "226"), "cut.bin" (announces
1000 bytes, sends 500, then "426"), "late.bin" ("150", then "451" without a data connection),
"stall.bin" (announces 1000 bytes, sends 500 and then nothing), "drip.bin" (announces 100000 bytes
and sends one byte every 20 ms until the client goes); and on STOR: "full.bin" (reads
1000 bytes, closes the data connection and answers "452").
"""

import signal
import socket
import socketserver
import sys
import threading
import time

LISTING = (
    b"total 12\r\n"
    b"drwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 BD\r\n"
    b"-rw-r--r--   1 ftp      ftp            29 Jan 05 12:00 Mask.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp          1000 Jan 05  2001 \xc1\xe0\xe7\xe0.txt\r\n"
)

HOSTILE_LISTING = (
    b"total 10\r\n"
    b"drwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 BD\r\n"
    b"drwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 GXUpdate\r\n"
    b"-rw-r--r--   1 ftp      ftp            29 Jan 05 12:00 Mask.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp            18 Jan 05 12:00 ok.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp             9 Jan 05 12:00 ../escape.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp             9 Jan 05 12:00 ..\\escape.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp             9 Jan 05 12:00 C:escape.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp             9 Jan 05 12:00 /tmp/escape.txt\r\n"
    b"-rw-r--r--   1 ftp      ftp             9 Jan 05 12:00 ..\r\n"
    b"drwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 ../up\r\n"
)

FILES = {
    "Mask.txt": b"%1 \xf2\xfb %5 %6!\r\n%0, \xf2\xfb %7 %6.\r\n",
    "big.bin": bytes(range(256)) * 64,
    "ok.txt": "Хорошая\r\n11слово\r\n".encode("cp1251"),
    # The base of the plain listing, its 1000 bytes as listed.
    "База.txt": "База\r\n11".encode("cp1251") + b"x" * 990 + b"\r\n",
}

GREETING = b"220-Grumbex scripted server\r\n  for the synchronisation tests\r\n220 Ready.\r\n"


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        super().setup()
        self.data_address = None
        self.logged_in = False
        self.rename_from = None
        self.port_refused = False

    # --- writing replies

    def reply(self, text):
        data = text if isinstance(text, bytes) else text.encode("cp1251")
        if not data.endswith(b"\n"):
            data += b"\r\n"
        mode = self.server.mode
        if mode == "bare-lf":
            data = data.replace(b"\r\n", b"\n")
        if mode == "drip-replies" and self.logged_in:
            for i in range(len(data)):
                self.request.sendall(data[i:i + 1])
                time.sleep(0.02)
        elif mode == "split":
            for i in range(0, len(data), 3):
                self.request.sendall(data[i:i + 3])
                time.sleep(0.005)
        else:
            self.request.sendall(data)

    def stay_silent(self):
        while self.rfile.readline():
            pass

    def log(self, line):
        shown = "PASS ***" if line.upper().startswith("PASS") else line
        with self.server.lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(shown + "\n")

    # --- data connections

    def open_data(self):
        if self.server.mode == "foreign-data":
            try:
                evil = socket.create_connection(self.data_address, timeout=5, source_address=("127.0.0.2", 0))
                evil.sendall(b"EVIL")
                evil.close()
            except OSError:
                pass
        return socket.create_connection(self.data_address, timeout=10)

    def send_data(self, data, close=True):
        conn = self.open_data()
        try:
            conn.sendall(data)
        except OSError:
            pass
        if close:
            conn.close()
        return conn

    def receive_data(self, limit=None):
        conn = self.open_data()
        chunks = []
        size = 0
        while limit is None or size < limit:
            chunk = conn.recv(65536 if limit is None else min(65536, limit - size))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
        conn.close()
        return b"".join(chunks)

    # --- the conversation

    def handle(self):
        mode = self.server.mode
        if mode == "silent":
            return self.stay_silent()
        if mode == "garbage":
            self.request.sendall(b"Welcome to nowhere, this is no FTP server\r\n")
            return self.stay_silent()
        if mode == "greeting-refused":
            self.reply("421 Too many users, try again later.")
            return self.stay_silent()
        if mode == "close-mid-reply":
            self.request.sendall(b"220-first line\r\n220 sec")
            return
        self.reply(GREETING)
        for raw in self.rfile:
            line = raw.rstrip(b"\r\n").decode("cp1251", "replace")
            self.log(line)
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            if self.logged_in and mode == "silent-after-login":
                continue
            if self.logged_in and mode == "close-after-login":
                return
            answer = self.answer(verb, arg)
            if answer:
                self.reply(answer)
            if verb in ("PASS", "USER") and answer.startswith("230"):
                self.logged_in = True
            if verb == "QUIT":
                return

    def answer(self, verb, arg):
        mode = self.server.mode
        refusals = {
            "TYPE": "502 Command not implemented.",
            "CWD": "502 CWD is not implemented here.",
            "MKD": "550 Permission denied.",
            "SYST": "500 'SYST': command not understood.",
            "APPE": "502 APPE not implemented.",
            "ALLO": "504 Command not implemented for that parameter.",
            "REIN": "502 REIN not implemented.",
        }
        if mode == "refusals" and verb in refusals:
            return refusals[verb]
        if mode == "type-refused" and verb == "TYPE":
            return refusals[verb]
        if verb == "USER":
            return "230 Logged in without a password." if mode == "no-password" else "331 Password required."
        if verb == "PASS":
            return "530 Login incorrect." if mode == "login-refused" else "230-Welcome!\r\n230 Logged in."
        if verb == "TYPE":
            return "200 Type set to L 8."
        if verb == "CWD" and arg == ".." and mode == "parent-refused":
            return "550 No way up from here."
        if verb == "CWD":
            return "250 Directory changed to " + arg + "."
        if verb == "MKD":
            return '257 "' + arg + '" created.'
        if verb in ("RMD", "DELE"):
            with self.server.lock:
                self.server.stored.pop(arg, None)
                self.server.deleted.add(arg)
            return "250 Removed " + arg + "."
        if verb == "RNFR":
            self.rename_from = arg
            return "350 Ready for the new name."
        if verb == "RNTO" and mode == "no-rename":
            return "553 Renaming is not allowed here."
        if verb == "RNTO" and mode == "keep-existing" and self.present(arg):
            return "553 " + arg + ": file exists."
        if verb == "RNTO":
            with self.server.lock:
                stored = self.server.stored
                if self.rename_from in stored:
                    stored[arg] = stored.pop(self.rename_from)
                    with open(self.server.log_path + "." + arg, "wb") as copy:
                        copy.write(stored[arg])
            return "250 Renamed to " + arg + "."
        if verb == "SYST":
            return "215 UNIX Type: L8"
        if verb == "ALLO":
            return "202 No storage allocation necessary."
        if verb == "REIN":
            return "220 Service ready for a new user."
        if verb == "QUIT":
            return "221 Goodbye."
        if verb == "PORT" and mode == "port-refused-once" and not self.port_refused:
            self.port_refused = True
            self.data_address = None
            return "500 Illegal PORT command."
        if verb == "LIST" and mode == "port-refused-once" and self.data_address is None:
            return "425 Use PORT or PASV first."
        if verb == "PORT":
            fields = [int(x) for x in arg.split(",")]
            self.data_address = (".".join(str(x) for x in fields[:4]), fields[4] * 256 + fields[5])
            return "200 PORT command successful."
        if verb == "LIST":
            self.reply("150 Here comes the directory listing.")
            try:
                self.send_data(HOSTILE_LISTING if mode == "hostile-names" else LISTING)
            except OSError:
                return "425 Can't open data connection."
            return "226 Directory send OK."
        if verb == "RETR":
            return self.retrieve(arg)
        if verb in ("STOR", "APPE"):
            return self.store(verb, arg)
        return "502 Command not implemented."

    def present(self, name):
        with self.server.lock:
            return name in self.server.stored or (name in FILES and name not in self.server.deleted)

    def retrieve(self, name):
        if name in ("half.bin", "cut.bin", "stall.bin"):
            self.reply("150 Opening BINARY mode data connection for %s (1000 bytes)." % name)
            conn = self.send_data(b"x" * 500, close=name != "stall.bin")
            if name == "stall.bin":
                self.server.stalled.append(conn)
                return ""
            return "226 Transfer complete." if name == "half.bin" else "426 Connection closed; transfer aborted."
        if name == "drip.bin":
            self.reply("150 Opening BINARY mode data connection for drip.bin (100000 bytes).")
            conn = self.open_data()
            try:
                for _ in range(100000):
                    conn.sendall(b"d")
                    time.sleep(0.02)
            except OSError:
                pass
            conn.close()
            return "426 Connection closed; transfer aborted."
        if name == "late.bin":
            self.reply("150 Opening BINARY mode data connection for late.bin.")
            return "451 Requested action aborted: local error in processing."
        if self.server.mode == "hostile-names" and "escape" in name:
            data = b"escaped!\n"
            self.reply("150 Opening BINARY mode data connection (%d bytes)." % len(data))
            self.send_data(data)
            return "226 Transfer complete."
        if name not in FILES:
            return "550 " + name + ": No such file or directory."
        data = FILES[name]
        self.reply("150 Opening BINARY mode data connection for %s (%d Bytes)." % (name, len(data)))
        self.send_data(data)
        return "226 Transfer complete."

    def store(self, verb, name):
        self.reply("150 Ok to send data.")
        if name == "full.bin":
            self.receive_data(1000)
            return "452 Insufficient storage space."
        data = self.receive_data()
        with self.server.lock:
            stored = self.server.stored
            stored[name] = (stored.get(name, b"") if verb == "APPE" else b"") + data
            with open(self.server.log_path + "." + name, "wb") as copy:
                copy.write(stored[name])
        return "226 Transfer complete (%d bytes)." % len(data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = sys.argv[1]
    server.log_path = sys.argv[2]
    server.lock = threading.Lock()
    server.stored = {}
    server.deleted = set()
    server.stalled = []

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
