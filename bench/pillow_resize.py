#!/usr/bin/python3
"""Times Pillow's bicubic resize on raw 4-channel pixels written by bench_imaging.

usage: pillow_resize.py RAWFILE WIDTH HEIGHT NEW_WIDTH NEW_HEIGHT MODE REPEATS

MODE is RGBA (Pillow premultiplies alpha around the resize) or RGBX (the
resize alone). Prints one line per run: the wall-clock seconds and the CPU
seconds of that run.
"""
import sys
import time

from PIL import Image


def main(argv):
    if len(argv) != 8:
        sys.stderr.write(__doc__)
        return 2
    path, w, h, nw, nh, mode, repeats = argv[1], *map(int, argv[2:6]), argv[6], int(argv[7])
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != w * h * 4:
        sys.stderr.write("raw file has %d bytes, expected %d\n" % (len(data), w * h * 4))
        return 1
    im = Image.frombytes(mode, (w, h), data)
    for _ in range(repeats):
        t0, c0 = time.perf_counter(), time.process_time()
        out = im.resize((nw, nh), Image.BICUBIC)
        t1, c1 = time.perf_counter(), time.process_time()
        assert out.size == (nw, nh)
        print("%.6f %.6f" % (t1 - t0, c1 - c0), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
