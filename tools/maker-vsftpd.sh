#!/usr/bin/env bash
# The maker's server for real users on vsftpd: an FTP account that may do what a synchronisation
# does and no more, since its password ships with every copy of Grumbex.
#
#   sudo tools/maker-vsftpd.sh ROOT [USER] [PORT]  < password-file
#
# Makes (or keeps) the system account USER (default "grumbex") with the password read from standard
# input, lays out ROOT as the server's root, and writes /etc/vsftpd-grumbex.conf with its PAM service.
# Start the server with "vsftpd /etc/vsftpd-grumbex.conf" (or a service unit of your own).
#
# What the account can do in ROOT:
#   Mask.txt, BD/        read, and replace: new copies go up under a hidden name and are renamed
#                        over the old ones; the lock folder GXsync.lock is made and removed here
#   GXusers.lst          append to (and, as vsftpd cannot tell an append from a write, write)
#   GXUpdate/            read only; the maker puts the signed update there as root
# The root folder is sticky: the account renames and removes only what it made itself, never
# GXUpdate or the users list.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root: it makes a system account and writes /etc/vsftpd-grumbex.conf." >&2
    exit 1
fi
if [ $# -lt 1 ]; then
    echo "Usage: $0 ROOT [USER] [PORT] < password-file" >&2
    exit 2
fi
root=$(realpath -m "$1")
user=${2:-grumbex}
port=${3:-21}
IFS= read -r password || true
if [ -z "$password" ]; then
    echo "The account's password is read from standard input, and it may not be empty." >&2
    exit 2
fi
command -v vsftpd >/dev/null || { echo "vsftpd is not installed (apt-get install vsftpd)." >&2; exit 1; }

if ! id "$user" >/dev/null 2>&1; then
    useradd --system --home-dir "$root" --no-create-home --shell /usr/sbin/nologin "$user"
fi
printf '%s:%s\n' "$user" "$password" | chpasswd

mkdir -p "$root/BD" "$root/GXUpdate"
touch "$root/GXusers.lst"
[ -e "$root/Mask.txt" ] || : > "$root/Mask.txt"
chown root:"$user" "$root"
chmod 1775 "$root"
chown -R "$user":"$user" "$root/Mask.txt" "$root/BD"
chown -R root:root "$root/GXUpdate"
chmod -R go-w "$root/GXUpdate"
chown root:"$user" "$root/GXusers.lst"
chmod 0620 "$root/GXusers.lst"
# vsftpd appends by writing at the file's end rather than in append mode, so the file cannot be made
# append-only (chattr +a) without refusing every append: keep a copy of it now and then.

cat > /etc/pam.d/vsftpd-grumbex <<'PAM'
# The Grumbex account logs in with its password; it has no shell.
auth    required pam_unix.so
account required pam_unix.so
PAM
echo "$user" > /etc/vsftpd-grumbex.users
cat > /etc/vsftpd-grumbex.conf <<CONF
listen=YES
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
chroot_local_user=YES
allow_writeable_chroot=YES
local_root=$root
pam_service_name=vsftpd-grumbex
userlist_enable=YES
userlist_deny=NO
userlist_file=/etc/vsftpd-grumbex.users
port_enable=YES
pasv_enable=NO
connect_from_port_20=NO
xferlog_enable=YES
max_clients=200
max_per_ip=50
secure_chroot_dir=/var/run/vsftpd/empty
CONF
mkdir -p /var/run/vsftpd/empty

cat <<TEXT
The maker's server is laid out in $root for the account "$user".
Start it:            vsftpd /etc/vsftpd-grumbex.conf
Point a Grumbex at it: grumbex-sign point <host> $port $user - <update.pub>   (password on standard input)
TEXT
