#!/usr/bin/env python3
"""Writes a one-page document of many small filled curves, in the shape of a
heavy map or technical drawing: rows of small closed Bezier shapes from the
top of the page to its bottom, each filled in one of a few greys.

    make_curves_page.py OUT.pdf [COUNT]

COUNT defaults to 1,500,000 curves (about 110 MB of uncompressed content).
The page is drawn whole when ink reaches its bottom rows; a render cut short
leaves the lower part white.
"""
import sys


def curves(count, width=612.0, height=792.0):
    """The content, one shape a line, in rows from the top."""
    columns = max(1, int((count * width / height) ** 0.5))
    rows = (count + columns - 1) // columns
    dx, dy = width / columns, height / rows
    s = 0.45 * min(dx, dy)
    grey = -1
    for i in range(count):
        r, c = divmod(i, columns)
        x = (c + 0.5) * dx
        y = height - (r + 0.5) * dy
        g = (r * 7 + c * 3) % 4
        if g != grey:
            grey = g
            yield "%.2f g\n" % (g / 4.0)
        # A half disc: one curve, closed by the fill.
        yield "%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c f\n" % (
            x - s, y - s / 2, x - s, y + s, x + s, y + s, x + s, y - s / 2)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    count = int(sys.argv[2]) if len(sys.argv) == 3 else 1500000
    content = "".join(curves(count)).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    with open(sys.argv[1], "wb") as out:
        out.write(b"%PDF-1.4\n")
        offsets = []
        for n, body in enumerate(objects, 1):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n" % n + body + b"\nendobj\n")
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            out.write(b"%010d 00000 n \n" % offset)
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                  % (len(objects) + 1, xref))


if __name__ == "__main__":
    main()
