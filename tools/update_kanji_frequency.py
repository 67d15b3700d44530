#!/usr/bin/env python3
"""Regenerates convert/kanji_frequency.inc: how common each JIS X 0208 character is in Japanese
running text, which the code detection weighs double-byte characters by.

The text is the Japanese manual pages of Debian's package manpages-ja (the JM Project's
translations, each page under the licence of the page it translates, all of them DFSG free):
  apt-get install manpages-ja
Every character of the pages' text that EUC-JP holds in two bytes (JIS X 0208) is counted; roff
comments (mostly the English licence texts) are left out. Each entry is -log2 of the
character's share of all counted characters, in eighths of a bit, with half a count added to
every character so that one the pages never use is still possible; 255 marks a row and cell
that name no character."""
import gzip
import math
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent
pages = sorted(pathlib.Path("/usr/share/man/ja").rglob("*.gz"))
if not pages:
    sys.exit("no Japanese manual pages in /usr/share/man/ja: apt-get install manpages-ja")

no_character = 255


def jis_of(character: str):
    """The row and cell of a JIS X 0208 character, or None."""
    try:
        euc = character.encode("euc_jp")
    except UnicodeEncodeError:
        return None
    if len(euc) != 2 or euc[0] < 0xA1 or euc[1] < 0xA1:
        return None  # ASCII, or half-width katakana after 8Eh
    return euc[0] & 0x7F, euc[1] & 0x7F


def character_of(row: int, cell: int):
    try:
        return bytes([row | 0x80, cell | 0x80]).decode("euc_jp")
    except UnicodeDecodeError:
        return None


counts = {}
for page in pages:
    text = gzip.open(page).read().decode("utf-8", "replace")
    for line in text.splitlines():
        if line.startswith(('.\\"', "'\\\"")):
            continue
        for character in line:
            code = jis_of(character)
            if code is not None:
                counts[code] = counts.get(code, 0) + 1

named = [(row, cell) for row in range(0x21, 0x7F) for cell in range(0x21, 0x7F)
         if character_of(row, cell) is not None]
total = sum(counts.values()) + 0.5 * len(named)
cost = {}
for code in named:
    eighths = round(-8 * math.log2((counts.get(code, 0) + 0.5) / total))
    if eighths >= no_character:
        sys.exit(f"{code}: {eighths} eighths of a bit do not fit a byte")
    cost[code] = eighths

lines = ["// Made by tools/update_kanji_frequency.py from the Japanese manual pages of manpages-ja;\n",
         f"// {sum(counts.values())} characters of {len(pages)} pages. Do not edit.\n"]
for row in range(0x21, 0x7F):
    values = [cost.get((row, cell), no_character) for cell in range(0x21, 0x7F)]
    chunks = [", ".join(f"{v:3d}" for v in values[at:at + 24]) for at in range(0, len(values), 24)]
    lines.append(f"// row {row:02X}h\n{{" + ",\n ".join(chunks) + "},\n")

out = root / "convert" / "kanji_frequency.inc"
out.write_text("".join(lines), encoding="utf-8")
print(f"{out}: {sum(counts.values())} characters counted, {len(counts)} of {len(named)} characters seen")
