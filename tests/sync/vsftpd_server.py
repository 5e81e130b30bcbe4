#!/usr/bin/env python3
"""vsftpd, the FTP server of many Linux hosts, serving ROOT on 127.0.0.1 at a free port, for the tests
that must hold against a production server as well as against pyftpdlib.

Usage: vsftpd_server.py ROOT

Logs in "anonymous" with any password, and grants what the synchronisation does on the maker's
server: list, download, upload, append, make and remove folders, rename and delete. Runs as the user
who starts it, without a chroot, from a temporary configuration. Prints "PORT <n>" once it accepts
connections, and stops vsftpd on SIGTERM or SIGINT.
"""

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


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    root = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="grumbex-vsftpd-")
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    port = free_port()
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as out:
        out.write(CONFIG.format(port=port, root=root, empty=empty))
    server = subprocess.Popen(["/usr/sbin/vsftpd", config])

    def stop(*_):
        server.terminate()
        server.wait()
        raise SystemExit(0)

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
