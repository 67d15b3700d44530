#!/usr/bin/env python3
"""The report of a worn diskette read twice, held against the listing of the same run.

  report_page_check.py structure TARVEXIN WRITE_SAMPLE_IMAGE
      The SVG is read by an XML parser: every sector a cell whose data-* attributes count, over
      each data set's reads, what the JSON listing counts; each data set one outline holding its
      extent's cells and no other. The page is checked by tidy (Debian's package) where it is
      installed, else by Python's html.parser; its inline map is the SVG's, its table links to
      the outlines.
  report_page_check.py render TARVEXIN WRITE_SAMPLE_IMAGE [SCREENSHOT]
      The page rendered by headless Chromium at 1280 pixels: the damaged sectors' cells have
      their status colours where the map puts them, the page is not blank and nothing runs past
      its width. SCREENSHOT keeps the screenshot (docs/report-page.png is made so).

Exits 77 (skipped, with the reason) where chromium or tidy is needed and missing.
"""

import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"
SKIPPED = 77
STATES = {"good", "deleted", "crc_error", "unreadable", "missing", "conflict"}
# The legend's colours, by status; a good sector from the second image is blue.
COLOURS = {
    "good": (0x4C, 0xAF, 0x50),
    "deleted": (0xFD, 0xD8, 0x35),
    "crc_error": (0xD7, 0x19, 0x1C),
    "unreadable": (0xF1, 0x8D, 0x22),
    "missing": (0x61, 0x61, 0x61),
    "conflict": (0x9C, 0x27, 0xB0),
}
GOOD_FROM_SECOND_IMAGE = (0x1F, 0x78, 0xB4)
PANEL = (0xF7, 0xF7, 0xF2)
PAGE_BACKGROUND = (0xFF, 0xFF, 0xFF)
WIDTH = 1280

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, timeout=120, **options)


class Sample:
    """Both reads of the worn sample, listed and reported by one run."""

    def __init__(self, tarvexin, writer, folder):
        self.images = ["worn-1.imd", "worn-2.imd"]
        for read, image in enumerate(self.images, 1):
            subprocess.run([writer, "imd", "worn-%d" % read, "256", os.path.join(folder, image)], check=True)
        self.tarvexin = os.path.abspath(tarvexin)
        self.folder = folder
        self.image_arguments = ["-i", self.images[0], "-i", self.images[1]]

    def report(self, name):
        path = os.path.join(self.folder, name)
        # In the images' folder: the page names them as given, worn-1.imd and worn-2.imd.
        listed = run([self.tarvexin, "--json", *self.image_arguments, "--report=" + name], cwd=self.folder)
        if listed.returncode != 0:
            sys.exit("the listing with --report=%s ended with %d: %s" % (name, listed.returncode, listed.stderr))
        with open(path, encoding="utf-8") as report:
            return json.loads(listed.stdout), report.read()


# What the reads of the worn sample hold (tools/sample_diskette.h): one read alone, or both.
def expected_state(place, images):
    cylinder, head, record = place
    both = {(1, 0, 20): "missing", (1, 1, 8): "crc_error", (2, 0, 14): "deleted"}
    first_alone = {(1, 0, 5): "crc_error", (2, 0, 10): "unreadable"}
    if (cylinder, head) == (41, 0):
        return "missing", 0
    if place in both:
        return both[place], 0
    if images == 1:
        return ("missing", 0) if (cylinder, head) == (40, 1) else (first_alone.get(place, "good"), 0)
    if place in first_alone or (cylinder, head) == (40, 1):
        return "good", 1
    return ("conflict" if place == (1, 1, 20) else "good"), 0


def number_of(cylinder, head, record):
    return cylinder * 1000 + head * 100 + record


def cells_of(svg_root):
    cells = {}
    for element in svg_root.iter():
        if "data-cylinder" not in element.attrib:
            continue
        place = tuple(int(element.attrib[name]) for name in ("data-cylinder", "data-head", "data-record"))
        check(place not in cells, "the sector %s has one cell" % (place,))
        check(element.attrib.get("data-status") in STATES, "the cell %s has a status of the list" % (place,))
        cells[place] = element
    return cells


# ---- outlines: figures of M x y, then H x and V y steps, each closed by Z ----

def figures_of(path):
    figures, tokens = [], re.findall(r"[MHVZ]|-?[0-9.]+", path)
    at = 0
    while at < len(tokens):
        step = tokens[at]
        if step == "M":
            figures.append([[float(tokens[at + 1]), float(tokens[at + 2])]])
            at += 3
        elif step == "H":
            figures[-1].append([float(tokens[at + 1]), figures[-1][-1][1]])
            at += 2
        elif step == "V":
            figures[-1].append([figures[-1][-1][0], float(tokens[at + 1])])
            at += 2
        elif step == "Z":
            at += 1
        else:
            sys.exit("an outline of a step this reader does not know: " + path)
    return figures


def inside(figures, x, y):
    """Even-odd rule over every figure's edges."""
    crossings = 0
    for points in figures:
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                crossings += 1
    return crossings % 2 == 1


def centre(cell):
    return (float(cell.attrib["x"]) + float(cell.attrib["width"]) / 2,
            float(cell.attrib["y"]) + float(cell.attrib["height"]) / 2)


def check_svg(svg_text, listing, images):
    root = ElementTree.fromstring(svg_text.encode("utf-8"))
    check(root.tag == SVG + "svg", "the document is an SVG")
    check(float(root.attrib["width"]) <= WIDTH - 40, "the map fits the page's width")
    cells = cells_of(root)
    tracks = {}
    for (cylinder, head, record) in cells:
        tracks.setdefault((cylinder, head), []).append(record)
    for track, records in tracks.items():
        check(sorted(records) == list(range(1, len(records) + 1)), "track %s has records 1 to %d" % (track, len(records)))
    check(sorted(tracks) == [(cylinder, head) for cylinder in range(77) for head in (0, 1)], "77 cylinders, 2 heads")
    for place, cell in cells.items():
        state, source = expected_state(place, images)
        check(cell.attrib["data-status"] == state, "the sector %s is %s: %s" % (place, state, cell.attrib["data-status"]))
        if images > 1:
            check(cell.attrib.get("data-source") == str(source), "the sector %s came from image %d" % (place, source))
        else:
            check("data-source" not in cell.attrib, "one image: the cell %s names none" % (place,))

    outlines = {element.attrib["data-data-set"]: element for element in root.iter() if "data-data-set" in element.attrib}
    check(sorted(outlines) == sorted(data_set["name"] for data_set in listing["data_sets"]),
          "one outline for each data set: %s" % sorted(outlines))
    for data_set in listing["data_sets"]:
        name = data_set["name"]
        first, end = int(data_set["extent_begin"]), int(data_set["end_of_data"])
        counted = dict.fromkeys(STATES, 0)
        for place, cell in cells.items():
            if first <= number_of(*place) < end:
                counted[cell.attrib["data-status"]] += 1
        sectors = data_set["sectors"]
        check(sum(counted.values()) == sectors["total"], "%s: the cells of its reads are its sectors" % name)
        check(counted["good"] + counted["conflict"] == sectors["good"], "%s: good cells %s" % (name, counted))
        check(counted["conflict"] == sectors["conflict"], "%s: conflicts %s" % (name, counted))
        check(counted["deleted"] == sectors["deleted"], "%s: deleted cells %s" % (name, counted))
        check(counted["crc_error"] == sectors["crc_error"], "%s: CRC error cells %s" % (name, counted))
        unreadable = sectors.get("unreadable")
        if unreadable is None:  # a listing that counts them among the missing
            check(counted["missing"] + counted["unreadable"] == sectors["missing"], "%s: missing %s" % (name, counted))
        else:
            check(counted["missing"] == sectors["missing"], "%s: missing %s" % (name, counted))
            check(counted["unreadable"] == unreadable, "%s: unreadable %s" % (name, counted))
        if name not in outlines:
            continue
        figures = figures_of(outlines[name].attrib["d"])
        last = int(data_set["extent_end"])
        for place, cell in cells.items():
            held = first <= number_of(*place) <= last
            check(inside(figures, *centre(cell)) == held,
                  "%s: the outline %s the cell %s" % (name, "holds" if held else "leaves out", place))
    return root, cells, outlines


class TagBalance(html.parser.HTMLParser):
    """Python's parser of HTML, for a machine without tidy: every element closed in order."""

    VOID = {"meta", "br", "img", "input", "link", "hr", "rect", "path"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attributes):
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attributes):
        pass

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.faults.append("</%s> closes %s" % (tag, self.open[-1] if self.open else "nothing"))
        else:
            self.open.pop()


def check_html(page, svg_text, outlines, folder):
    if shutil.which("tidy"):
        path = os.path.join(folder, "checked.html")
        with open(path, "w", encoding="utf-8") as out:
            out.write(page)
        tidied = run(["tidy", "-q", "-e", path])
        check(tidied.returncode == 0, "tidy finds neither error nor warning: " + tidied.stderr.decode())
        print("the page checked by tidy")
    else:
        parser = TagBalance()
        parser.feed(page)
        parser.close()
        check(not parser.faults and parser.open == [], "the page's elements close in order: %s %s" % (parser.faults, parser.open))
        print("the page checked by Python's html.parser (no tidy)")
    check(page.startswith("<!DOCTYPE html>\n"), "the page is HTML5")
    check(re.search(r"<script|<link|@import|url\(|src=", page) is None, "nothing is fetched or run")
    inline = page[page.index("<svg"):page.index("</svg>") + len("</svg>\n")]
    standalone = svg_text[svg_text.index("<svg"):]
    check(re.sub(r"<style>.*?</style>\n", "", standalone) == inline, "the page's map is the SVG's")
    for target, name in re.findall(r'<a href="#([^"]+)">([^<]*)</a>', page):
        outline = outlines.get(name)
        check(outline is not None and outline.attrib.get("id") == target, "the row of %s links to its outline" % name)


def structure(tarvexin, writer):
    with tempfile.TemporaryDirectory() as folder:
        sample = Sample(tarvexin, writer, folder)
        listing, svg_text = sample.report("map.svg")
        check(svg_text.startswith('<?xml version="1.0" encoding="UTF-8"?>\n'), "the SVG is an XML document")
        _, _, outlines = check_svg(svg_text, listing, len(sample.image_arguments) // 2)
        _, page = sample.report("page.html")
        check_html(page, svg_text, outlines, folder)


# ---- the screenshot ----

def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG, not interlaced, as lists of (r, g, b)."""
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("the screenshot is no PNG")
    at, packed, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("a PNG this reader does not read: depth %d, colour type %d" % (depth, colour))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(packed)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - up_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up), (abs(estimate - up_left), 2, up_left))
                line[i] = (line[i] + nearest[2]) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def near(colour, wanted, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def render(tarvexin, writer, keep):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("skipped: no chromium (Debian's package chromium) to render the page")
        return SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        sample = Sample(tarvexin, writer, folder)
        listing, svg_text = sample.report("map.svg")
        _, page = sample.report("page.html")
        root, cells, _ = check_svg(svg_text, listing, len(sample.image_arguments) // 2)
        map_width, map_height = float(root.attrib["width"]), float(root.attrib["height"])
        screenshot = os.path.join(folder, "page.png")
        height = int(map_height) + 900
        # Chromium's sandbox refuses to start as root: the test may run as root in CI.
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        shown = run([chromium, "--headless", *sandbox, "--disable-gpu", "--hide-scrollbars",
                     "--force-device-scale-factor=1", "--window-size=%d,%d" % (WIDTH, height),
                     "--screenshot=" + screenshot, "file://" + os.path.join(folder, "page.html")],
                    env=dict(os.environ, HOME=folder))
        if not os.path.exists(screenshot):
            sys.exit("chromium made no screenshot: %s" % shown.stderr.decode(errors="replace"))
        if keep:
            shutil.copyfile(screenshot, keep)
        rows = png_pixels(screenshot)

        check(len(rows) == height and len(rows[0]) == WIDTH, "the screenshot is %d pixels wide" % WIDTH)
        # The map's panel: where its colour lies, as wide and high as the SVG says (not scaled).
        panel = [(x, y) for y, row in enumerate(rows) for x, colour in enumerate(row) if colour == PANEL]
        if not check(panel, "the map's panel is on the page"):
            return 1
        left, top = min(x for x, _ in panel), min(y for _, y in panel)
        right, bottom = max(x for x, _ in panel), max(y for _, y in panel)
        check(right - left + 1 == map_width and bottom - top + 1 == map_height,
              "the panel is %gx%g at its place: %dx%d" % (map_width, map_height, right - left + 1, bottom - top + 1))
        for place, cell in sorted(cells.items()):
            state = cell.attrib["data-status"]
            wanted = COLOURS[state]
            if state == "good" and cell.attrib.get("data-source", "0") != "0":
                wanted = GOOD_FROM_SECOND_IMAGE
            x, y = centre(cell)
            colour = rows[top + int(y)][left + int(x)]
            check(near(colour, wanted), "the cell %s (%s) is drawn %s, not %s" % (place, state, colour, wanted))
        # Not blank: the header's text stands above the map in dark pixels.
        check(any(max(colour) < 100 for row in rows[:top] for colour in row), "the header is written")
        # Nothing wider than the window: the last columns hold the page's background alone.
        edge = [row[x] for row in rows for x in range(WIDTH - 12, WIDTH)]
        check(all(colour == PAGE_BACKGROUND for colour in edge), "nothing reaches the right edge")
        check(right < WIDTH - 12, "the map ends inside the window")
    return 0


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("structure", "render"):
        sys.exit(__doc__)
    if sys.argv[1] == "structure":
        outcome = structure(sys.argv[2], sys.argv[3])
    else:
        outcome = render(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    return outcome or 0


if __name__ == "__main__":
    sys.exit(main())
