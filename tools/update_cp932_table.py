#!/usr/bin/env python3
"""Regenerates convert/cp932_table.inc: the Unicode character that glibc's CP932 converter
gives for the Shift_JIS code of every JIS X 0208 code (rows and cells 21h to 7Eh), 0 where it
gives none. UTF-8 text writes a double-byte character through this table."""
import ctypes
import ctypes.util
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]

converter = libc.iconv_open(b"UTF-32BE", b"CP932")
if converter in (None, ctypes.c_void_p(-1).value):
    sys.exit("glibc has no CP932 converter")
refused = ctypes.c_size_t(-1).value


def code_point(sjis: bytes) -> int:
    """The one character CP932 makes of the two bytes, or 0."""
    libc.iconv(converter, None, None, None, None)
    source = ctypes.create_string_buffer(sjis, len(sjis))
    target = ctypes.create_string_buffer(16)
    in_pointer = ctypes.c_char_p(ctypes.addressof(source))
    out_pointer = ctypes.c_char_p(ctypes.addressof(target))
    in_left = ctypes.c_size_t(len(sjis))
    out_left = ctypes.c_size_t(16)
    if libc.iconv(converter, ctypes.byref(in_pointer), ctypes.byref(in_left),
                  ctypes.byref(out_pointer), ctypes.byref(out_left)) == refused or in_left.value != 0:
        return 0
    produced = target.raw[:16 - out_left.value]
    if len(produced) != 4:
        return 0
    value = int.from_bytes(produced, "big")
    if value == 0 or value > 0xFFFF:
        sys.exit(f"CP932 {sjis.hex()} gives U+{value:04X}, outside what the table holds")
    return value


def shift_jis(row: int, cell: int) -> bytes:
    trail = (cell + 0x1F if cell <= 0x5F else cell + 0x20) if row % 2 == 1 else cell + 0x7E
    lead = ((row - 0x21) >> 1) + 0x81
    if lead > 0x9F:
        lead += 0x40
    return bytes([lead, trail])


lines = ["// Made by tools/update_cp932_table.py from glibc's CP932 converter; do not edit.\n"]
mapped = 0
for row in range(0x21, 0x7F):
    first = shift_jis(row, 0x21)
    values = [code_point(shift_jis(row, cell)) for cell in range(0x21, 0x7F)]
    mapped += sum(1 for v in values if v != 0)
    chunks = [", ".join(f"0x{v:04X}" for v in values[at:at + 12]) for at in range(0, len(values), 12)]
    lines.append(f"// row {row:02X}h, Shift_JIS from {first.hex().upper()}h\n{{" + ",\n ".join(chunks) + "},\n")
libc.iconv_close(converter)

out = root / "convert" / "cp932_table.inc"
out.write_text("".join(lines), encoding="utf-8")
print(f"{out}: {mapped} of {94 * 94} codes mapped")
