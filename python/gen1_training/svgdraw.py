"""A few SVG drawing helpers for the README pictures, and the PNG step.

Pure Python so that the pictures need nothing beyond the standard library to
draw; turning SVG into PNG takes `rsvg-convert` (Debian: librsvg2-bin) and a
Sans font (fonts-dejavu-core).
"""

from __future__ import annotations

import shutil
import subprocess
from xml.sax.saxutils import escape, quoteattr

FONT = "DejaVu Sans, Verdana, sans-serif"

# Approximate DejaVu Sans advance widths in em, enough to lay text out without
# reading the font; bold runs about a tenth wider.
_WIDTHS = {
    " ": 0.318,
    ".": 0.318,
    ",": 0.318,
    "·": 0.318,
    ":": 0.337,
    "/": 0.337,
    "[": 0.39,
    "]": 0.39,
    "(": 0.39,
    ")": 0.39,
    "-": 0.361,
    "=": 0.838,
    "%": 0.95,
    "I": 0.295,
    "M": 0.863,
    "W": 0.989,
    "f": 0.352,
    "i": 0.278,
    "j": 0.278,
    "l": 0.278,
    "m": 0.974,
    "r": 0.411,
    "t": 0.392,
    "w": 0.818,
}


def _em(c: str) -> float:
    if c in _WIDTHS:
        return _WIDTHS[c]
    if c.isdigit():
        return 0.636
    if c.isupper():
        return 0.70
    return 0.61


def text_width(s: str, size: float, bold: bool = False) -> float:
    return sum(_em(c) for c in s) * size * (1.12 if bold else 1.0)


def _attrs(kw: dict) -> str:
    out = []
    for key, value in kw.items():
        if value is None:
            continue
        if isinstance(value, float):
            value = f"{value:.2f}".rstrip("0").rstrip(".")
        out.append(f"{key.rstrip('_').replace('_', '-')}={quoteattr(str(value))}")
    return " ".join(out)


class Svg:
    def __init__(self, width: int, height: int = 0, background: str = "#ffffff"):
        self.width = width
        self.height = height
        self.background = background
        self.items: list[str] = []

    def rect(self, x, y, w, h, fill, **kw):
        self.items.append(
            f"<rect {_attrs(dict(x=float(x), y=float(y), width=float(w), height=float(h), fill=fill, **kw))}/>"
        )

    def line(self, x1, y1, x2, y2, stroke="#000", width=1.0, **kw):
        self.items.append(
            f"<line {_attrs(dict(x1=float(x1), y1=float(y1), x2=float(x2), y2=float(y2), stroke=stroke, stroke_width=float(width), **kw))}/>"
        )

    def polyline(self, points, stroke, width=2.0, **kw):
        pts = " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
        self.items.append(
            f"<polyline {_attrs(dict(points=pts, fill='none', stroke=stroke, stroke_width=float(width), **kw))}/>"
        )

    def circle(self, cx, cy, r, fill, **kw):
        self.items.append(
            f"<circle {_attrs(dict(cx=float(cx), cy=float(cy), r=float(r), fill=fill, **kw))}/>"
        )

    def text(self, x, y, s, size=14, fill="#222", weight=None, anchor=None, **kw):
        self.items.append(
            f"<text {_attrs(dict(x=float(x), y=float(y), font_size=size, fill=fill, font_weight=weight, text_anchor=anchor, **kw))}>"
            f"{escape(str(s))}</text>"
        )

    def badge(self, x, y, s, fill, size=12, color="#fff") -> float:
        """A rounded label with its top-left corner at (x, y); returns its width."""
        w = text_width(s, size, bold=True) + 10
        self.rect(x, y, w, size + 6, fill, rx=4)
        self.text(x + w / 2, y + size + 1, s, size=size, fill=color, weight="bold", anchor="middle")
        return w

    def render(self) -> str:
        head = (
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
            f'viewBox="0 0 {self.width} {self.height}" font-family={quoteattr(FONT)}>'
        )
        back = f'<rect x="0" y="0" width="{self.width}" height="{self.height}" fill="{self.background}"/>'
        return "\n".join([head, back, *self.items, "</svg>\n"])


def converter() -> str | None:
    return shutil.which("rsvg-convert")


def write_png(svg_text: str, path: str) -> None:
    exe = converter()
    if exe is None:
        raise SystemExit(
            "rsvg-convert not found: install Debian's librsvg2-bin and "
            "fonts-dejavu-core, or write an .svg instead"
        )
    subprocess.run([exe, "--format=png", "--output", path], input=svg_text.encode(), check=True)


FORMATS = (".png", ".svg")


def save(svg_text: str, out: str) -> None:
    """Write `out` as SVG (.svg) or as PNG through rsvg-convert (.png). Any
    other name is refused: the file would not hold what its name says."""
    if not out.lower().endswith(FORMATS):
        raise SystemExit(f"{out}: pictures are written as .png or .svg")
    if out.lower().endswith(".svg"):
        with open(out, "w", encoding="utf-8") as f:
            f.write(svg_text)
    else:
        write_png(svg_text, out)
