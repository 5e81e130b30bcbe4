#!/usr/bin/env bash
# The maker's FTP server on this machine, for trying the synchronisation: pyftpdlib on 127.0.0.1
# with the layout Grumbex expects (the templates "Mask.txt", bases in "BD", an empty users list
# "GXusers.lst" and a "GXUpdate" made from the current build, signed with a throw-away key), all in
# a temporary folder. Prints how to point Grumbex at it. Ctrl-C stops the server and removes the
# temporary folder.
#
#   tools/maker-server.sh [--tls] [PORT]        (default 2121)
#
# With --tls the server speaks explicit FTPS (AUTH TLS) with a throw-away self-signed certificate made
# by openssl, refuses the login and every transfer in clear, and prints the certificate's SHA-256
# (the pin) for "grumbex-sign point --pin".
#
# Builds Grumbex and grumbex-sign into build/ (./run.sh's build) when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tls=0
if [ "${1:-}" = "--tls" ]; then
    tls=1
    shift
fi
port=${1:-2121}
if [ $# -gt 1 ] || [[ ! $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
    echo "usage: $0 [--tls] [PORT]   (PORT from 1 to 65535, default 2121)" >&2
    exit 1
fi

# Debian's Python, which has pyftpdlib; a Python found first on the path may lack it.
python=/usr/bin/python3
build=$top/build
grumbex=$build/Grumbex/Grumbex
sign=$build/tools/sign/grumbex-sign
swaptail=$build/finisher/Swaptail
if ! "$python" -c 'import pyftpdlib, OpenSSL' 2>/dev/null || ! command -v openssl >/dev/null || [ ! -x "$grumbex" ] || [ ! -x "$sign" ] || [ ! -x "$swaptail" ]; then
    "$top/tools/install-deps.sh"
fi
if [ ! -x "$grumbex" ] || [ ! -x "$sign" ] || [ ! -x "$swaptail" ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --target Grumbex grumbex-sign -j"$(nproc)"
fi

umask 077
work=$(mktemp -d -t grumbex-maker.XXXXXX)
server_pid=
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo; echo "Stopped; removed $work."; exit 0' INT TERM

root=$work/root
update=$root/GXUpdate
mkdir -p "$root/BD" "$update/Help" "$work/keys"

# The templates and the default base as the program ships them, two small bases of the maker's
# (cp1251, CR LF: the display name, then word lines), and an empty users list.
cp "$top/data/Mask.txt" "$root/Mask.txt"
cp "$top/data/BD/1.txt" "$root/BD/1.txt"
"$python" - "$root/BD" <<'PY'
import pathlib, sys
bases = {
    "office.txt": ["Офисные", "11бюрократ", "11скрепочник", "12бумажка", "12канцелярская крыса",
                   "21квартальный", "22квартальная", "21планёрочный", "22планёрочная",
                   "3сверхурочно", "3по-бюрократически"],
    "kitchen.txt": ["Кухонные", "11пельмень", "11половник", "12кастрюля", "12сковородка",
                    "21пригоревший", "22пригоревшая", "21недоваренный", "22недоваренная",
                    "3всмятку", "3пересолено"],
}
for name, lines in bases.items():
    (pathlib.Path(sys.argv[1]) / name).write_bytes("".join(l + "\r\n" for l in lines).encode("cp1251"))
PY
: > "$root/GXusers.lst"

# The update: this build's Grumbex with a stamp appended after its end (the loader reads no further),
# so that its digest differs from the Grumbex being run and it is offered as a replacement, which
# goes to "Update/" for Swaptail; Swaptail as built (the bytes of the one Grumbex writes out, so not
# offered); and a page that no installation has yet, "Help/Changes.htm", offered as a new file
# that lands in "Help/" at once. "ReadMe.txt" is passed over by the update rules, as is the manifest.
cp "$grumbex" "$update/Grumbex"
printf '\nGrumbex update made by tools/maker-server.sh on %s\n' "$(date -u '+%Y-%m-%d %H:%M:%S UTC')" >> "$update/Grumbex"
cp "$swaptail" "$update/Swaptail"
cat > "$update/Help/Changes.htm" <<'HTML'
<html><head><meta charset="utf-8"><title>Что нового</title></head>
<body><h1>Что нового</h1><p>Обновление с пробного сервера разработчика (tools/maker-server.sh).</p></body></html>
HTML
printf 'A trial update from tools/maker-server.sh; .txt files are never part of an update.\n' > "$update/ReadMe.txt"

"$sign" keygen "$work/keys" > /dev/null
"$sign" sign "$work/keys/update.key" "$update" > /dev/null
update_key=$(cat "$work/keys/update.pub")

# A fresh password for the throw-away account, kept in a file of the maker's own (mode 0600).
user=grumbex
"$python" -c 'import secrets; print(secrets.token_urlsafe(18))' > "$work/ftp-password"

# With --tls: a throw-away certificate for 127.0.0.1, valid for a week, and its SHA-256 as Grumbex
# takes it ("AB:CD:...").
pin=
if [ "$tls" = 1 ]; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 7 \
        -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost \
        -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
    pin=$(openssl x509 -in "$work/tls.pem" -noout -fingerprint -sha256 | sed 's/.*=//')
fi

cat > "$work/server.py" <<'PY'
import os, pathlib, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class HandingOverActiveDTP(ActiveDTP):
    # pyftpdlib 1.5.7 (Debian 12) keeps the descriptor number of an active data connection after it
    # has handed the socket over, and a session's next PORT unregisters that number, which by then
    # may be another user's connection: https://github.com/giampaolo/pyftpdlib/pull/657
    def handle_connect(self):
        super().handle_connect()
        handler = self.cmd_channel.data_channel
        if handler is not None and handler.socket is self.socket:
            self._fileno = None
            self._closed = True


root, port, user, password_file, ready_file = sys.argv[1:6]
handler = FTPHandler
if len(sys.argv) > 7:
    # Explicit FTPS, and nothing in clear: neither the login nor a file.
    handler = TLS_FTPHandler
    handler.certfile, handler.keyfile = sys.argv[6:8]
    handler.tls_control_required = True
    handler.tls_data_required = True
authorizer = DummyAuthorizer()
# What a synchronisation does: list, enter folders, read, append to the users list, store under a
# hidden name and rename it over the templates and bases, delete what it left, make and remove the
# lock folder. The program update it may only read.
authorizer.add_user(user, pathlib.Path(password_file).read_text().strip(), root, perm="elradfmw")
authorizer.override_perm(user, os.path.join(root, "GXUpdate"), "elr", recursive=True)
handler.authorizer = authorizer
handler.active_dtp = HandingOverActiveDTP
server = FTPServer(("127.0.0.1", int(port)), handler)
pathlib.Path(ready_file).touch()
server.serve_forever()
PY
tls_files=()
[ "$tls" = 1 ] && tls_files=("$work/tls.pem" "$work/tls.key")
"$python" "$work/server.py" "$root" "$port" "$user" "$work/ftp-password" "$work/ready" "${tls_files[@]}" &
server_pid=$!
while [ ! -e "$work/ready" ]; do
    if ! kill -0 "$server_pid" 2>/dev/null; then
        wait "$server_pid" || true
        echo "The FTP server did not start on 127.0.0.1:$port (is the port in use?)." >&2
        exit 1
    fi
    sleep 0.1
done

q() { printf '%q' "$1"; }
if [ "$tls" = 1 ]; then
    scheme="FTPS (explicit, AUTH TLS; nothing in clear), certificate SHA-256 $pin"
    tls_options="--tls 2 --pin $pin"
else
    scheme="plain FTP"
    tls_options="--tls 0"
fi
cat <<TEXT

Grumbex maker's server on ftp://127.0.0.1:$port/ (user "$user"), $scheme, serving $(q "$root")
  Mask.txt, GXusers.lst (empty), BD/1.txt, BD/office.txt ("Офисные"), BD/kitchen.txt ("Кухонные")
  GXUpdate/Grumbex          this build with a stamp appended: a replacement, installed by Swaptail
  GXUpdate/Swaptail         as built: the same bytes as an installation's, so not offered
  GXUpdate/Help/Changes.htm a new file, placed in Help/ at once
  GXUpdate/Manifest.txt     release 1, signed with the throw-away key $update_key

Point Grumbex at it (writes the installation settings into your settings store; the password is
read from its file, so it shows nowhere):
  $(q "$sign") point 127.0.0.1 $port $user - $(q "$work/keys/update.pub") $tls_options < $(q "$work/ftp-password")
Undo that afterwards (the settings chosen at build time hold again):
  $(q "$sign") unpoint

Try the update on a copy of the program, so that build/Grumbex/ stays as built:
  mkdir -p ~/grumbex-try && cp $(q "$grumbex") ~/grumbex-try/ && ~/grumbex-try/Grumbex
then "Синхронизировать..." on the synchronisation panel (save a profile first).

Ctrl-C stops the server and removes $(q "$work").
TEXT
wait "$server_pid"
