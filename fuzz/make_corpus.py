#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora fuzz/corpus/<target>/ from the known-answer cases
of the unit tests, encoded the way fuzz/fuzz_input.h and fuzz/fuzz_surface.h decode
their bytes. Run it again after changing an example or the encoding:

    python3 fuzz/make_corpus.py
"""
import math
import os
import re
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

INT_MIN, INT_MAX = -(2**31), 2**31 - 1



def _header_table(name):
    """The values of the constant table `name` in fuzz_input.h, read from the
    header itself so the two never disagree. Its entries are integer literals,
    IntMin, IntMax, shifts and C's truncating division."""
    with open(os.path.join(HERE, "fuzz_input.h")) as f:
        text = f.read()
    body = re.search(name + r"\[\] = \{(.*?)\};", text, re.S).group(1)
    body = re.sub(r"//.*", "", body)

    def value(expr):
        expr = re.sub(r"(?<=[0-9A-Fa-f])u\b", "", expr.strip())
        expr = re.sub(r"(\w+) / (\w+)", r"_tdiv(\1, \2)", expr)
        return eval(expr, {"IntMin": INT_MIN, "IntMax": INT_MAX, "_tdiv": _tdiv})

    return [value(e) for e in body.split(",") if e.strip()]


def _tdiv(a, b):
    """C's integer division: the quotient truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


INT_SPECIALS = _header_table("IntSpecials")
COLOR_SPECIALS = _header_table("ColorSpecials")

RED, GREEN, BLUE, WHITE = 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF
GLOW, CARRY, MIX, ADD = 0, 1, 5, 20


def I(v):
    """An Int() value."""
    if -64 <= v <= 63:
        return bytes([v + 0x40])
    if v in INT_SPECIALS:
        return bytes([0x80 + INT_SPECIALS.index(v)])
    if -32768 <= v <= 32767:
        return bytes([0xC0]) + struct.pack("<h", v)
    return bytes([0xE0]) + struct.pack("<i", v)


def D(v):
    """A Double() value: exact for the small fractions of the known-answer cases,
    raw bits otherwise."""
    if v == 0 and math.copysign(1.0, v) < 0:
        return bytes([0x81])  # -0.0, the second of the specials
    if math.isfinite(v):
        whole = math.floor(v)
        frac = (v - whole) * 256
        if frac == int(frac) and -64 <= whole <= 63:
            return bytes([whole + 0x40, int(frac)])
        if frac == int(frac) and -32768 <= whole <= 32767:
            return bytes([0xC0]) + struct.pack("<h", whole) + bytes([int(frac)])
    return bytes([0xE0]) + struct.pack("<d", v)


def C(v):
    """A Color() value."""
    if v in COLOR_SPECIALS:
        return bytes([COLOR_SPECIALS.index(v)])
    return bytes([0x40]) + struct.pack("<I", v)


def B(v):
    return bytes([v])


def U32(v):
    return struct.pack("<I", v)


def mode(m):
    """DecodeBlendMode."""
    return {GLOW: B(0), CARRY: B(1), MIX: B(2), ADD: B(3)}.get(m, B(4) + I(m))


def surface(w, h, pad=0, fill=B(2)):
    """DecodeShape and FillFrom: a w x h surface whose pitch is w + pad (pad
    0 .. 7), filled as given (default opaque black)."""
    if 0 <= w <= 63 and 0 <= h <= 63:
        shape = B(0) + B(0xC0 + w) + B(0xC0 + h)
    else:
        shape = B(15) + I(w) + I(h)
    return shape + B(0x80 + pad if pad else 0) + fill


def strip(w, h, pad=0, fill=B(2)):
    """A wide (height <= 2) or tall (width <= 2) strip."""
    kind = B(10) if h <= 2 else B(11)
    return kind + I(w) + I(h) + B(0x80 + pad if pad else 0) + fill


def solid(c):
    return B(0) + C(c)


def noise(seed):
    return B(1) + U32(seed)


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def color():
    rows = {
        "carry_add": [(0x00F08010, 0x00208000, 0), (0x12345678, 0x9ABCDEF0, 0),
                      (0x00102030, 0x00102030, 0)],
        "saturate_add": [(0x00102030, 0x00102030, 0), (0x00F08010, 0x00208000, 0),
                         (0x12345678, 0x9ABCDEF0, 0)],
        "glow_add": [(0xFF000000, 0x00FF8040, 256), (0xFF000000, 0x00FF8040, 128),
                     (0xFF808080, 0x00FF8040, 256), (0xFFFF0000, 0x00FF0000, 255),
                     (0xFF102030, 0x00FFFFFF, 1)],
        "lerp": [(0x00FF8040, 0x00204080, w) for w in (0, 1, 128, 255, 256, 300, -20)],
        "boost": [(0x00408020, 0, 0), (0x00808080, 0, 0), (0xFF7F7F7F, 0, 0),
                  (0xFF000000, 0, 0), (0x80000000, 0, 0)],
        "wide_weights": [(0xFFFFFFFF, 0xFFFFFFFF, w) for w in (INT_MIN, INT_MAX, -1, 257, 1 << 24)],
    }
    for name, triples in rows.items():
        write("color", name, b"".join(C(a) + C(b) + I(w) for a, b, w in triples))


def splat():
    def call(x, y, m, c, w):
        return D(x) + D(y) + mode(m) + C(c) + I(w)
    write("splat", "worked_2.25_3.5", surface(8, 8) + call(2.25, 3.5, GLOW, 0x00FF8040, 256))
    write("splat", "on_pixel_mix", surface(8, 8, 1, solid(0x00204080)) + call(3.0, 3.0, MIX, RED, 256))
    write("splat", "cell_middle", surface(8, 8) + call(3.5, 4.5, GLOW, WHITE, 256))
    write("splat", "edges", surface(6, 5, 3, noise(7)) + call(0.9, 2.0, GLOW, WHITE, 256)
          + call(4.5, 2.0, MIX, RED, 256) + call(1.5, 3.99, CARRY, BLUE, 200))
    write("splat", "modes_add_and_2", surface(8, 8) + call(3.5, 3.5, ADD, RED, 256)
          + call(3.5, 3.5, 2, RED, 256) + call(3.5, 3.5, CARRY, RED, 256))
    write("splat", "three_wide", surface(3, 3) + call(1.5, 1.5, MIX, GREEN, 256))


def glow_disc():
    def call(cx, cy, r, m, c, i):
        return D(cx) + D(cy) + D(r) + mode(m) + C(c) + I(i)
    write("glow_disc", "worked_r2", surface(9, 9) + call(4.0, 4.0, 2.0, GLOW, WHITE, 256))
    write("glow_disc", "worked_half", surface(9, 9) + call(4.5, 4.5, 2.0, GLOW, WHITE, 256))
    write("glow_disc", "add_r1", surface(8, 8) + call(4.0, 4.0, 1.0, ADD, 0x00FF8040, 256))
    write("glow_disc", "corner_6x6", surface(6, 6) + call(5.0, 5.0, 3.0, MIX, RED, 256))
    write("glow_disc", "modes", surface(12, 10, 2, noise(3)) + call(5.0, 5.0, 4.0, 7, RED, 256)
          + call(5.5, 4.5, 3.0, CARRY, 0x00808080, 256) + call(2.0, 2.0, 5.0, MIX, BLUE, 128))
    write("glow_disc", "radius_edges", surface(8, 8) + call(4.0, 4.0, 0.0, GLOW, WHITE, 256)
          + call(4.0, 4.0, -0.5, GLOW, WHITE, 256) + call(4.0, 4.0, -1.0, GLOW, WHITE, 256)
          + call(4.0, 4.0, math.inf, GLOW, WHITE, 256))


def gradient_line():
    def call(x0, y0, x1, y1, c0, c1):
        same = c0 == c1
        return I(x0) + I(y0) + I(x1) + I(y1) + C(c0) + (B(1) if same else B(0) + C(c1))
    write("gradient_line", "worked_5_2", surface(8, 4) + call(0, 0, 5, 2, RED, BLUE))
    write("gradient_line", "worked_reversed", surface(8, 4) + call(5, 2, 0, 0, BLUE, RED))
    write("gradient_line", "rising_falling", surface(6, 3) + call(0, 0, 4, 1, RED, GREEN)
          + call(0, 1, 4, 0, RED, GREEN) + call(0, 0, 2, 1, WHITE, BLUE))
    write("gradient_line", "diagonal", surface(6, 6) + call(1, 1, 4, 4, RED, BLUE))
    write("gradient_line", "clipped", surface(4, 3) + call(-2, 1, 6, 1, RED, BLUE))
    write("gradient_line", "points_and_one_colour", surface(5, 5, 1) + call(2, 2, 2, 2, 0x00123456, 0x00123456)
          + call(9, 2, 9, 2, RED, RED) + call(0, 4, 4, 0, 0x00123456, 0x00123456))
    write("gradient_line", "huge", surface(16, 9) + call(INT_MIN, INT_MIN, INT_MAX, INT_MAX, RED, BLUE)
          + call(INT_MAX, 3, INT_MIN, 5, RED, GREEN))


def quads():
    def row(xa1, xa2, ya, xb1, xb2, yb, c0, c1, c2, c3):
        return I(xa1) + I(xa2) + I(ya) + I(xb1) + I(xb2) + I(yb) + C(c0) + C(c1) + C(c2) + C(c3)
    write("row_quad", "worked", surface(5, 3) + row(0, 4, 0, 0, 4, 2, RED, GREEN, BLUE, WHITE))
    write("row_quad", "rows_reversed", surface(5, 3) + row(0, 4, 2, 0, 4, 0, BLUE, WHITE, RED, GREEN))
    write("row_quad", "one_row", surface(6, 4) + row(0, 5, 2, 5, 0, 2, RED, GREEN, BLUE, WHITE))
    write("row_quad", "huge", surface(9, 7, 2) + row(INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX,
                                                       RED, GREEN, BLUE, WHITE))
    col = row  # the same six integers and four colours
    write("column_quad", "inside", surface(5, 5) + col(0, 0, 4, 4, 1, 3, RED, GREEN, BLUE, WHITE))
    write("column_quad", "columns_reversed", surface(5, 5) + col(4, 1, 3, 0, 0, 4, RED, GREEN, BLUE, WHITE))
    write("column_quad", "one_column", surface(5, 5) + col(2, 0, 4, 2, 4, 0, RED, GREEN, BLUE, WHITE))

    def tri(x0, y0, x1, y1, x2, y2, c0, c1, c2):
        return I(x0) + I(y0) + I(x1) + I(y1) + I(x2) + I(y2) + C(c0) + C(c1) + C(c2)
    write("triangle", "worked", surface(12, 12) + tri(2, 1, 9, 5, 4, 9, RED, GREEN, BLUE))
    write("triangle", "flat", surface(12, 6) + tri(5, 3, 10, 3, 0, 3, RED, GREEN, BLUE))
    write("triangle", "flat_top_and_bottom", surface(12, 12, 1) + tri(1, 2, 9, 2, 5, 10, RED, GREEN, BLUE)
          + tri(5, 1, 1, 9, 10, 9, RED, GREEN, BLUE))
    write("triangle", "same_row_order", surface(12, 8) + tri(2, 5, 9, 5, 4, 3, RED, GREEN, BLUE))
    write("triangle", "partly_outside", surface(8, 8) + tri(-5, -3, 20, 4, 3, 30, RED, GREEN, BLUE))
    write("triangle", "huge", surface(8, 8) + tri(INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX, RED, GREEN, BLUE))


def smooth():
    def line(x0, y0, x1, y1, m, c0, c1, w):
        same = c0 == c1
        return D(x0) + D(y0) + D(x1) + D(y1) + mode(m) + C(c0) + (B(1) if same else B(0) + C(c1)) + I(w)
    write("smooth_line", "horizontal", surface(20, 20) + line(10.5, 10.5, 13.5, 10.5, MIX, RED, BLUE, 256))
    write("smooth_line", "length_2.5", surface(20, 20) + line(10.5, 10.5, 13.0, 10.5, MIX, RED, BLUE, 256))
    write("smooth_line", "three_four_five", surface(8, 8) + line(0.0, 0.0, 3.0, 4.0, GLOW, RED, BLUE, 256))
    write("smooth_line", "short_and_point", surface(8, 8) + line(3.0, 3.0, 3.5, 3.0, MIX, RED, BLUE, 256)
          + line(4.0, 4.0, 4.0, 4.0, CARRY, GREEN, GREEN, 256))
    write("smooth_line", "long", surface(16, 16) + line(-1e9, 5.5, 1e9, 7.25, GLOW, RED, GREEN, 256)
          + line(-1e300, -1e300, 1e300, 1e300, MIX, RED, BLUE, 256))

    def circle(cx, cy, r, c, w):
        return D(cx) + D(cy) + D(r) + C(c) + I(w)
    write("smooth_circle", "radius_0_1_2", surface(16, 16) + circle(8.0, 8.0, 0.0, RED, 256)
          + circle(8.0, 8.0, 1.0, GREEN, 256) + circle(8.0, 8.0, 2.0, BLUE, 256))
    write("smooth_circle", "radius_10", surface(32, 32) + circle(16.0, 16.0, 10.0, WHITE, 256))
    write("smooth_circle", "radius_100", surface(40, 40, 3) + circle(120.0, 20.0, 100.0, WHITE, 256))
    write("smooth_circle", "radius_edges", surface(8, 8) + circle(4.0, 4.0, -0.0, RED, 256)
          + circle(4.0, 4.0, -1.0, RED, 256) + circle(4.0, 4.0, math.nan, RED, 256)
          + circle(4.0, 4.0, math.inf, RED, 256))


def digits():
    def text(x, y, size, c, s, terminated=True):
        return I(x) + I(y) + I(size) + C(c) + B(1 if terminated else 0) + s
    write("digits", "12_30", surface(40, 12) + text(2, 1, 2, WHITE, b"12:30"))
    write("digits", "sixty_digits", strip(460, 2) + text(0, 0, 1, RED, b"0123456789" * 6))
    write("digits", "size_0", surface(8, 8) + text(3, 3, 0, 0x00123456, b"8"))
    write("digits", "negative_size", surface(40, 20) + text(30, 15, -2, GREEN, b"4567"))
    write("digits", "one_and_seven", surface(40, 40) + text(10, 20, 3, WHITE, b"17"))
    write("digits", "crossing_edge", surface(10, 10) + text(-3, 4, 3, BLUE, b"0289"))
    write("digits", "unterminated", surface(30, 8) + text(0, 0, 1, WHITE, b"0123456789" * 5 + b"9", False))


def clear_composite():
    write("clear", "pitch_4", surface(3, 3, 1, noise(1)) + C(0x00123456))
    write("clear", "top_byte", surface(5, 2) + C(0x80123456))
    write("clear", "strip", strip(4096, 1, 7) + C(RED))

    def call(x, y, w, ignored=0):
        return I(x) + I(y) + I(w) + I(ignored)
    black = B(2)
    write("composite", "worked_2x2", surface(4, 4) + B(0) + call(1, 1, 256)
          + surface(2, 2, 0, solid(RED)) + B(1))
    write("composite", "weights", surface(4, 4, 1, solid(0x00204080)) + B(0) + call(0, 0, 128)
          + surface(4, 4, 0, solid(0x00FF8040)) + B(0) + call(0, 0, 0) + surface(2, 2, 0, solid(0x00FF8040)) + B(0))
    write("composite", "opaque_black_source", surface(4, 4, 0, solid(WHITE)) + B(0) + call(1, 0, 256)
          + surface(3, 3, 0, black) + B(0))
    write("composite", "outside", surface(6, 6) + B(0) + call(4, -2, 256)
          + surface(4, 4, 1, noise(9)) + B(0))
    # Overlapping: a 2 x 2 window at word 1 of the destination's own buffer.
    write("composite", "overlapping", surface(5, 5, 1, noise(5)) + B(1) + call(1, 1, 200)
          + I(2) + I(2) + B(1) + I(1))


def rotate():
    half_pi = 1.5707963267948966

    def vec(x, y, z):
        return D(x) + D(y) + D(z)

    def item(p, normal=None, c=RED):
        return vec(*p) + (B(1) if normal is None else B(0) + vec(*normal)) + C(c)
    write("rotate", "x_quarter", D(half_pi) + D(0.0) + D(0.0) + I(2) + item((0, 1, 0)) + item((1, 2, 3), (0, 0, -1)))
    write("rotate", "y_quarter", D(0.0) + D(half_pi) + D(0.0) + I(1) + item((1, 0, 0)))
    write("rotate", "z_quarter", D(0.0) + D(0.0) + D(half_pi) + I(1) + item((1, 0, 0)))
    write("rotate", "x_then_z", D(half_pi) + D(0.0) + D(half_pi) + I(1) + item((0, 1, 0)))
    write("rotate", "general", D(0.3) + D(-0.2) + D(0.1) + I(3) + item((1, 2, 3)) + item((0, 0, 0))
          + item((-100, 50, 173.2), (0.5, 0.5, 0.5)))
    write("rotate", "count_zero", D(1.0) + D(2.0) + D(3.0) + I(0) + item((1, 2, 3)))


def project():
    def vec(x, y, z):
        return D(x) + D(y) + D(z)

    def rig(ambient=WHITE, intensity=1.0, lights=()):
        out = C(ambient) + D(intensity) + I(0) + I(len(lights)) + I(len(lights))
        for pos, c, inten, kind in lights:
            out += vec(*pos) + C(c) + D(inten) + (B(0x00) if kind == 0 else B(0x80))
        return out

    def particle(p, normal=(0, 0, -1), c=0x808080):
        return vec(*p) + (B(1) if normal == (0, 0, 0) else B(0) + vec(*normal)) + C(c)
    visual_camera = B(1)
    write("project", "ambient_only", rig() + visual_camera + I(3) + particle((0, 0, 0))
          + particle((0, 0, 0), c=0xFFFFFFFF) + particle((0, 0, 0), c=0xFF3E3F))
    write("project", "projection", rig() + visual_camera + I(3) + particle((50, -25, 0))
          + particle((10, 20, -50)) + particle((30, 40, 100)))
    write("project", "near_limit", rig() + visual_camera + I(2) + particle((0, 0, -99)) + particle((0, 0, -99.5)))
    write("project", "directional", rig(lights=[((0, 0, -1), 0x404040, 0.5, 1)]) + visual_camera + I(2)
          + particle((0, 0, 0)) + particle((0, 0, 0), (0, 0, 0)))
    write("project", "point", rig(lights=[((0, 0, -50), 0x404040, 50.0, 0)]) + visual_camera + I(1)
          + particle((0, 0, 0)))
    write("project", "highlight", rig(0x000000, 1.0, [((1, 0, -1), WHITE, 1.0, 1)]) + visual_camera + I(1)
          + particle((0, 0, 0)))
    write("project", "point_at_particle", rig(lights=[((0, 0, 0), 0x404040, 2.0, 0)]) + visual_camera + I(1)
          + particle((0, 0, 0)))
    write("project", "ten_lights", rig(lights=[((j, -j, -1), 0x102030 * (j + 1), 0.25 * j, j % 2) for j in range(10)])
          + B(0) + D(100.0) + D(100.0) + D(1.0) + I(8) + b"".join(particle((j * 7, -j, j * 3 - 20)) for j in range(8)))


def draw_scene():
    def point(x, y, scale, hidden=False, c=0x7F7F7F):
        return D(x) + D(y) + D(scale) + B(0 if hidden else 1) + C(c)

    def item(a, b, shape):
        code = {-1: B(0), -2: B(1), -3: B(2)}.get(shape)
        return I(a) + I(b) + (code if code is not None else B(3) + I(shape))
    pts = point(0, 0, 1) + point(0.5, -0.25, 1.5) + point(-0.5, 0.25, 0.5) + point(0.25, 0.25, 2, True)
    write("draw_scene", "discs", surface(64, 48) + I(4) + pts + I(4) + item(0, 0, -3) + item(1, 1, -3)
          + item(2, 2, -3) + item(3, 3, -3) + I(4))
    write("draw_scene", "mixed", surface(64, 48, 1, noise(11)) + I(4) + pts + I(5) + item(0, 0, -2)
          + item(0, 1, 2) + item(1, 2, -1) + item(0, 3, 1) + item(2, 2, -3) + I(5))
    write("draw_scene", "odd_width", surface(41, 30) + I(2) + point(0, 0, 1) + point(-1, 1, 3)
          + I(3) + item(0, 0, -3) + item(0, 1, 1) + item(1, 1, -2) + I(3))


def signal():
    def block(samples):
        data = bytes((s & 0xFF) for s in samples)
        return data + bytes(512 - len(data))
    write("signal", "zeros", D(1.0) + block([]))
    write("signal", "impulse", D(1.0) + block([1]))
    write("signal", "last_sample", D(0.5) + block([0] * 511 + [-128]))
    write("signal", "alternating", D(0.25) + block([1, -1] * 256))
    write("signal", "all_minus_128", D(2.0) + block([-128] * 512))
    write("signal", "all_127", D(3.9999999999999996) + block([127] * 512))
    write("signal", "stiffness_0", D(0.0) + block([5, -3, 100]))


def visual_render():
    def start(seed, warm_frames, cursor=0, prefill=None):
        """VisualInitWithSeed(seed), then a scene prefilled from a seed (or
        not), then warm_frames (0 .. 127) frames on an empty surface."""
        if prefill is None:
            return U32(seed) + I(cursor) + B(warm_frames)
        return U32(seed) + I(cursor) + B(0x80 | warm_frames) + U32(prefill)

    def step(shape, frames=1):
        return shape + B(frames - 1)
    write("visual_render", "steady_64x48", start(1, 0, prefill=1) + step(surface(64, 48), 3))
    write("visual_render", "first_frames", start(12345, 0) + step(surface(32, 24), 3) + step(surface(32, 24), 3))
    write("visual_render", "warmed_up", start(3, 127) + step(surface(40, 30, 1), 3))
    write("visual_render", "resizing", start(7, 10, prefill=7) + step(surface(0, 0)) + step(surface(1, 1))
          + step(strip(16384, 1)) + step(strip(1, 16384)) + step(surface(33, 17, 4)) + step(surface(2, 2)))
    write("visual_render", "tall_and_wide", start(99, 0, prefill=99) + step(surface(150, 20, 1), 2)
          + step(surface(20, 150, 3), 2))


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    color()
    splat()
    glow_disc()
    gradient_line()
    quads()
    smooth()
    digits()
    clear_composite()
    rotate()
    project()
    draw_scene()
    signal()
    visual_render()


if __name__ == "__main__":
    main()
