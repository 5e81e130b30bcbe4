#!/usr/bin/env python3
"""vsftpd, the FTP server of many Linux hosts, serving ROOT on 127.0.0.1 at a free port, for the tests
that must hold against a production server as well as against pyftpdlib.

Usage: vsftpd_server.py ROOT [--cert PEM --key KEY]

Logs in "anonymous" with any password, and grants what the synchronisation does on the maker's
server: list, download, upload, append, make and remove folders, rename and delete. Runs as the user
who starts it, without a chroot, from a temporary configuration. Prints "PORT <n>" once it accepts
connections, and stops vsftpd on SIGTERM or SIGINT.

With --cert and --key, vsftpd speaks explicit FTPS with that certificate and demands it: the login
and every data connection in clear are refused, and a data connection must resume the TLS session
of its control connection (require_ssl_reuse).
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

CONFIG = """listen=YES
listen_address=127.0.0.1
listen_port={port}
background=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root={root}
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
secure_chroot_dir={empty}
dirmessage_enable=NO
xferlog_enable=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
max_clients=200
max_per_ip=200
"""

TLS = """ssl_enable=YES
rsa_cert_file={cert}
rsa_private_key_file={key}
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
ssl_sslv2=NO
ssl_sslv3=NO
ssl_ciphers=HIGH
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    work = tempfile.mkdtemp(prefix="grumbex-vsftpd-")
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    port = free_port()
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as out:
        out.write(CONFIG.format(port=port, root=root, empty=empty))
        if args.cert:
            out.write(TLS.format(cert=os.path.abspath(args.cert), key=os.path.abspath(args.key)))
    server = subprocess.Popen(["/usr/sbin/vsftpd", config])

    def stop(*_):
        # The main thread's wait() below returns once vsftpd has ended (a second wait() here would
        # block on the lock that one holds).
        server.terminate()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for _ in range(200):
        if server.poll() is not None:
            raise SystemExit("vsftpd ended at once")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.02)
    print("PORT %d" % port, flush=True)
    server.wait()


if __name__ == "__main__":
    main()
