#!/usr/bin/env python3
"""Measures how often the code detection is right and writes the table into
docs/code-detection.md, between its two accuracy markers.

The data sets are made from a text other than the one the detection's frequency model was made
from: Debian Reference in Japanese, Debian's package debian-reference-ja (Osamu Aoki and its
translators, GPL-2+):
  apt-get install debian-reference-ja
Its plain text is cut into paragraphs of characters that every code holds (small letters as
capitals, since INTERNAL has none; the few other characters it reads as lead bytes, and
anything outside JIS X 0201 and 0208, as blanks). build/tools/detect_accuracy makes the data
sets and runs the detection on them.
Paragraphs that are not Japanese running text (command listings, English) are left out; with
--all-paragraphs they are kept and the table is printed instead of written.
  tools/update_detection_accuracy.py [--all-paragraphs] [BUILD_DIR [SETS_PER_CELL]]"""
import gzip
import pathlib
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parent.parent
all_paragraphs = "--all-paragraphs" in sys.argv[1:]
arguments = [a for a in sys.argv[1:] if a != "--all-paragraphs"]
build = pathlib.Path(arguments[0]) if arguments else root / "build"
sets = int(arguments[1]) if len(arguments) > 1 else 200
source = pathlib.Path("/usr/share/debian-reference/debian-reference.ja.txt.gz")
if not source.exists():
    sys.exit(f"no {source}: apt-get install debian-reference-ja")
program = build / "tools" / "detect_accuracy"
if not program.exists():
    sys.exit(f"no {program}: build the project first")

# Single-byte characters that INTERNAL reads as lead bytes.
leads = set("`{|~")


def held(character: str) -> str:
    if "a" <= character <= "z":
        return character.upper()
    if character in leads or ord(character) < 0x20:
        return " "
    if ord(character) < 0x7F:
        return character
    try:
        euc = character.encode("euc_jp")
    except UnicodeEncodeError:
        return " "
    if len(euc) == 2 and (euc[0] == 0x8E or (euc[0] >= 0xA1 and euc[1] >= 0xA1)):
        return character  # half-width katakana, or JIS X 0208
    return " "


paragraphs, lines = [], []
for line in gzip.open(source).read().decode("utf-8").splitlines() + [""]:
    line = line.strip()
    if line:
        lines.append(line)
    elif lines:
        paragraphs.append(" ".join(lines))
        lines = []


def japanese(paragraph: str) -> bool:
    """At least a quarter of the characters double-byte: running text, not a command listing."""
    double_byte = sum(1 for c in paragraph if ord(c) >= 0x3000)
    return 4 * double_byte >= len(paragraph.replace(" ", ""))


held_paragraphs = [" ".join("".join(held(c) for c in p).split()) for p in paragraphs]
text = "\n".join(p for p in held_paragraphs if p and (all_paragraphs or japanese(p))) + "\n"

with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as held_text:
    held_text.write(text)
    held_text.flush()
    run = subprocess.run([str(program), held_text.name, str(sets)], capture_output=True, text=True, check=True)
sys.stderr.write(run.stderr)

cells = {}
for line in run.stdout.splitlines():
    kind, code, size, packed, count, right, binary = line.split("\t")
    cells[(kind, code, int(size), packed == "yes")] = (int(count), int(right), int(binary))
sizes = sorted({key[2] for key in cells})


def size_name(size: int) -> str:
    return f"{size} B" if size < 1024 else f"{size // 1024} KB"


def share(count: int, part: int) -> str:
    return f"{100 * part / count:.1f}%"


out = [f"{sets} data sets a cell, made by `tools/update_detection_accuracy.py` from "
       f"debian-reference-ja; the share found right.\n\n"]
out.append("| code | fields | " + " | ".join(size_name(s) for s in sizes) + " | taken for BINARY |\n")
out.append("|---|---|" + "---|" * len(sizes) + "---|\n")
for code in ["JEF", "KEIS", "EJSE", "INTERNAL"]:
    for packed in (False, True):
        row = [cells[("text", code, s, packed)] for s in sizes]
        out.append(f"| {code} | {'text and packed decimal' if packed else 'text'} | "
                   + " | ".join(share(c, r) for c, r, _ in row)
                   + f" | {sum(b for _, _, b in row)} of {sum(c for c, _, _ in row)} |\n")
out.append("\n| binary data sets | " + " | ".join(size_name(s) for s in sizes) + " |\n")
out.append("|---|" + "---|" * len(sizes) + "\n")
for kind in ["packed decimal", "binary integers", "random bytes"]:
    row = [cells[("binary", kind, s, False)] for s in sizes]
    out.append(f"| {kind} | " + " | ".join(share(c, r) for c, r, _ in row) + " |\n")

if all_paragraphs:
    sys.stdout.write("".join(out))
    sys.exit(0)
page = root / "docs" / "code-detection.md"
begin, end = "<!-- accuracy table: begin -->\n", "<!-- accuracy table: end -->\n"
content = page.read_text(encoding="utf-8")
head, rest = content.split(begin)
_, tail = rest.split(end)
page.write_text(head + begin + "".join(out) + end + tail, encoding="utf-8")
print(f"{page}: {len(cells)} cells")
