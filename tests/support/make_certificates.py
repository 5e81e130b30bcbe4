#!/usr/bin/env python3
"""Throw-away certificates for the TLS tests, made with the openssl command.

Usage: make_certificates.py FOLDER

Writes into FOLDER, each as NAME.pem (certificate) and NAME.key (private key, EC P-256):
  ca      a certificate authority
  server  issued by ca to 127.0.0.1 and localhost
  other   issued by ca to other.example only
  self    self-signed, to 127.0.0.1
All are valid from now for three days.
"""

import pathlib
import subprocess
import sys

EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def self_signed(folder, name, subject, extensions):
    extra = []
    for extension in extensions:
        extra += ["-addext", extension]
    openssl("req", "-x509", "-new", *EC, "-keyout", str(folder / (name + ".key")),
            "-out", str(folder / (name + ".pem")), "-days", "3", "-subj", subject, *extra)


def issued(folder, name, subject, names, serial):
    request = folder / (name + ".csr")
    extensions = folder / (name + ".ext")
    extensions.write_text("subjectAltName=%s\nbasicConstraints=CA:FALSE\n"
                          "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n" % names)
    openssl("req", "-new", *EC, "-keyout", str(folder / (name + ".key")), "-out", str(request), "-subj", subject)
    openssl("x509", "-req", "-in", str(request), "-CA", str(folder / "ca.pem"), "-CAkey", str(folder / "ca.key"),
            "-set_serial", str(serial), "-days", "3", "-extfile", str(extensions),
            "-out", str(folder / (name + ".pem")))
    request.unlink()
    extensions.unlink()


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    self_signed(folder, "ca", "/CN=Grumbex test authority",
                ["basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"])
    issued(folder, "server", "/CN=127.0.0.1", "IP:127.0.0.1,DNS:localhost", 1001)
    issued(folder, "other", "/CN=other.example", "DNS:other.example", 1002)
    self_signed(folder, "self", "/CN=127.0.0.1", ["subjectAltName=IP:127.0.0.1,DNS:localhost"])


if __name__ == "__main__":
    main()
