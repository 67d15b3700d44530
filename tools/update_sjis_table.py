#!/usr/bin/env python3
"""Regenerates base/sjis_table.inc: the Shift_JIS (CP932) code of every full-width
character that stands in a "..."_sjis or "..."_text literal anywhere in the sources, as glibc's
iconv gives it."""
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
folders = ["driver", "library", "labels", "convert", "diskette", "dos", "platform", "images", "base", "tests", "tools",
           "bench"]
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"_(?:sjis|text)')

characters = set()
for folder in folders:
    for path in (root / folder).rglob("*"):
        if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
            continue
        for text in literal.findall(path.read_text(encoding="utf-8")):
            characters.update(c for c in text if ord(c) >= 0x80 and not 0xFF61 <= ord(c) <= 0xFF9F)

lines = []
for c in sorted(characters):
    result = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=c.encode("utf-8"),
                            capture_output=True)
    if result.returncode != 0 or len(result.stdout) != 2:
        sys.exit(f"no two-byte CP932 code for U+{ord(c):04X} {c}")
    code = int.from_bytes(result.stdout, "big")
    lines.append(f"{{0x{ord(c):04X}, 0x{code:04X}}},  // {c}\n")

out = root / "base" / "sjis_table.inc"
out.write_text("// Made by tools/update_sjis_table.py from glibc's CP932 converter; do not edit.\n"
               + "".join(lines), encoding="utf-8")
print(f"{out}: {len(lines)} characters")
