#!/usr/bin/python3
"""Measures the print of a page holding one huge, mostly flat picture.

usage: huge_picture_print.py BUILD_DIR WORK_DIR [SIDE] [DPI]

Makes SIDE x SIDE pictures (default 30000) as a PNG and as a deflate TIFF,
both a few megabytes, each in a project of its own with one 200 x 100 mm
page on which it is placed, then prints each page with
`/usr/bin/time -v BUILD_DIR/orlimba-cli print PROJECT --dpi DPI` (default
300) and prints the peak memory ("Maximum resident set size") and the
elapsed time of every print. Uses only the standard library; the pictures
are written a row at a time and never held.
"""
import os
import re
import struct
import subprocess
import sys
import zlib

COLOUR = (200, 30, 60)
STRIPE = (20, 120, 220)


def row_bytes(side, y):
    """The RGB samples of row y: one colour, a stripe every 1000 rows."""
    rgb = STRIPE if (y // 100) % 10 == 9 else COLOUR
    return bytes(rgb) * side


def write_png(path, side):
    def chunk(f, kind, data):
        f.write(struct.pack(">I", len(data)) + kind + data)
        f.write(struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        chunk(f, b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
        z = zlib.compressobj(9)
        previous = None
        pending = b""
        for y in range(side):
            row = row_bytes(side, y)
            # Filter "up" (all zeros) for a row like the one above.
            line = b"\x02" + bytes(len(row)) if row == previous else b"\x00" + row
            previous = row
            pending += z.compress(line)
            if len(pending) > (1 << 20):
                chunk(f, b"IDAT", pending)
                pending = b""
        pending += z.flush()
        chunk(f, b"IDAT", pending)
        chunk(f, b"IEND", b"")


def write_tiff(path, side, rows_per_strip=64):
    strips = []
    with open(path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", 0))  # IFD offset filled in below
        cache = {}
        for y0 in range(0, side, rows_per_strip):
            n = min(rows_per_strip, side - y0)
            key = tuple((y // 100) % 10 == 9 for y in range(y0, y0 + n))
            if key not in cache:
                cache[key] = zlib.compress(b"".join(row_bytes(side, y) for y in range(y0, y0 + n)), 6)
            data = cache[key]
            strips.append((f.tell(), len(data)))
            f.write(data)
        if f.tell() % 2:
            f.write(b"\x00")
        offsets_at = f.tell()
        f.write(b"".join(struct.pack("<I", o) for o, _ in strips))
        counts_at = f.tell()
        f.write(b"".join(struct.pack("<I", c) for _, c in strips))
        bps_at = f.tell()
        f.write(struct.pack("<HHH", 8, 8, 8))
        if f.tell() % 2:
            f.write(b"\x00")
        ifd_at = f.tell()
        tags = [
            (256, 4, 1, side),
            (257, 4, 1, side),
            (258, 3, 3, bps_at),
            (259, 3, 1, 8),  # deflate
            (262, 3, 1, 2),  # RGB
            (273, 4, len(strips), offsets_at),
            (277, 3, 1, 3),
            (278, 4, 1, rows_per_strip),
            (279, 4, len(strips), counts_at),
            (284, 3, 1, 1),
        ]
        f.write(struct.pack("<H", len(tags)))
        for tag, kind, count, value in tags:
            if kind == 3 and count == 1:
                f.write(struct.pack("<HHIHH", tag, kind, count, value, 0))
            else:
                f.write(struct.pack("<HHII", tag, kind, count, value))
        f.write(struct.pack("<I", 0))
        f.seek(4)
        f.write(struct.pack("<I", ifd_at))


def run(cli, args, env):
    return subprocess.run([cli] + args, env=env, capture_output=True, text=True)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    build, work = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    side = int(argv[3]) if len(argv) > 3 else 30000
    dpi = argv[4] if len(argv) > 4 else "300"
    cli = os.path.join(build, "orlimba-cli")
    os.makedirs(os.path.join(work, "home"), exist_ok=True)
    env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "home", ".config"))
    key = os.path.join(build, "private.key")  # the program key beside the binaries
    for name, writer in (("big.png", write_png), ("big.tif", write_tiff)):
        project = os.path.join(work, name.replace(".", "-"))
        if not os.path.isdir(project):
            made = run(cli, ["new", work, os.path.basename(project), "--size", "200x100", "--key", key], env)
            if made.returncode != 0:
                sys.stderr.write(made.stdout + made.stderr)
                return 1
        picture = os.path.join(project, "img", name)
        os.makedirs(os.path.dirname(picture), exist_ok=True)
        if not os.path.exists(picture):
            writer(picture, side)
        album = os.path.join(project, "velanza.vzp")
        with open(album, "w", newline="") as f:
            f.write(
                '<velanza paginacorrente="0" numMinPage="0" numMaxPage="999" pageWidth="200" pageHeight="100" '
                'rifilo="2">\r\n    <dati />\r\n    <pagina estesa="0" modo_disegno_esteso="0">\r\n'
                '        <immagine name="%s" pos_x="0" pos_y="0" scale_x="0.8" scale_y="0.8" rotation="0" '
                'red="1" green="1" blue="1" brightness="1" contrast="0.5" saturation="1" alpha="1" '
                'locked="0" level="0" />\r\n    </pagina>\r\n</velanza>\r\n' % name
            )
        if run(cli, ["sign", album, "--key", key], env).returncode != 0:
            sys.stderr.write("sign failed\n")
            return 1
        timed = subprocess.run(["/usr/bin/time", "-v", cli, "print", project, "--dpi", dpi], env=env,
                               capture_output=True, text=True)
        peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", timed.stderr)
        elapsed = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", timed.stderr)
        print("%s %dx%d (%.1f MB file): exit %d, peak %s MB, elapsed %s" % (
            name, side, side, os.path.getsize(picture) / 1e6, timed.returncode,
            int(peak.group(1)) // 1024 if peak else "?", elapsed.group(1) if elapsed else "?"))
        if timed.returncode != 0:
            sys.stderr.write(timed.stderr[-2000:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
