#!/bin/sh
# Builds ../Test.chm, the small help file of the help window tests, from this folder. Needs
# chmcmd (Debian package fp-utils) and iconv. The pages are kept in UTF-8 here; index.htm and
# plain.htm are compiled in windows-1251 (plain.htm without saying so), utf8.htm stays UTF-8.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/css"
for f in Test.hhp index.htm plain.htm; do
    iconv -f UTF-8 -t CP1251 "$here/$f" > "$stage/$f"
done
cp "$here/utf8.htm" "$stage/"
cp "$here/css/look.css" "$stage/css/"
(cd "$stage" && chmcmd --verbosity 0 Test.hhp >"$stage/chmcmd.log" 2>&1) || {
    cat "$stage/chmcmd.log" >&2
    exit 1
}
cp "$stage/Test.chm" "$here/../Test.chm"
echo "Test.chm: $(wc -c < "$here/../Test.chm") bytes"
