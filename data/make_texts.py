#!/usr/bin/env python3
"""Builds the shipped text files from their UTF-8 sources in data/src/.

The program reads and writes its text files in the Windows Cyrillic code page with CR LF line
ends, so the sources (kept in UTF-8 for editing) are converted here:

    src/Mask.utf8.txt  ->  Mask.txt   (the default templates)
    src/BD-1.utf8.txt  ->  BD/1.txt   (the default word base)

Run it from anywhere; it writes next to itself and prints the sizes.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def convert(source: str, target: str) -> None:
    lines = (HERE / source).read_text(encoding="utf-8").splitlines()
    data = "".join(line + "\r\n" for line in lines).encode("cp1251")
    out = HERE / target
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(data)
    print(f"{target}: {len(lines)} lines, {len(data)} bytes")


if __name__ == "__main__":
    convert("src/Mask.utf8.txt", "Mask.txt")
    convert("src/BD-1.utf8.txt", "BD/1.txt")
