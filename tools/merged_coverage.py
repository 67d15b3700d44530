#!/usr/bin/env python3
"""Line and branch coverage of one source file under several fuzz targets at once, as a Markdown
table's last two cells: each line and each branch of the source counted once, whichever target
and whichever instantiation of a template ran it.

  tools/merged_coverage.py PROFDATA FILE OBJECT...

PROFDATA is the targets' profiles merged (llvm-profdata-14 merge), FILE the file's path in the
source tree, OBJECT the targets. llvm-cov-14 report counts a template's lines and branches once
for every instantiation (a branch taken only in one of them counts as missed in the others); here
a line is covered when any instantiation runs it (llvm-cov's own line counts, from its lcov
export), a branch's side when any takes it (branches matched by their place in the source).
A header is compiled through the include trees of the layers (build-coverage/layers/LAYER/...):
its path there counts as the file.
"""
import json
import os
import re
import subprocess
import sys


def same_file(path, file):
    return path == os.path.abspath(file) or re.search("/layers/[^/]+/" + re.escape(file) + "$", path) is not None


def export(arguments, form):
    command = ["llvm-cov-14", "export", "-format=" + form] + arguments
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: tools/merged_coverage.py PROFDATA FILE OBJECT...")
    profdata, file, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    arguments = [objects[0]] + [a for o in objects[1:] for a in ("-object", o)] + ["-instr-profile=" + profdata]

    lines = {}
    source = None
    for record in export(arguments, "lcov").split("end_of_record"):
        for entry in record.split("\n"):
            if entry.startswith("SF:"):
                source = entry[3:]
            elif entry.startswith("DA:") and same_file(source, file):
                line, count = entry[3:].split(",")[:2]
                lines[int(line)] = lines.get(int(line), False) or int(count) > 0

    sides = {}
    for data in json.loads(export(arguments, "text"))["data"]:
        for covered in data["files"]:
            if not same_file(covered["filename"], file):
                continue
            for branch in covered["branches"]:
                place = tuple(branch[0:4])
                taken = sides.get(place, (False, False))
                sides[place] = (taken[0] or branch[4] > 0, taken[1] or branch[5] > 0)

    if not lines:
        sys.exit(file + " is not in the coverage of " + " ".join(objects))
    hit = sum(lines.values())
    branches = 2 * len(sides)
    taken = sum(t + f for t, f in sides.values())
    branch_cell = "%.2f%% of %d" % (100 * taken / branches, branches) if branches else "- of 0"
    print("%.2f%% of %d | %s" % (100 * hit / len(lines), len(lines), branch_cell))


if __name__ == "__main__":
    main()
