#!/usr/bin/env python3
"""Draws the program's own brand images with nothing but the standard library.

  python3 resources/brand/draw_brand.py      writes logo.png and splash-art.png beside this file

logo.png is the window icon and the logo of the splash (a tamarisk sprig on a
green tile); splash-art.png is the background of the splash screen at twice the
648 x 432 design size, dark on the left where the start-up writes its title."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


class Canvas:
    """Premultiplied RGBA in floats; shapes are signed-distance functions drawn
    with one pixel of anti-aliasing, each only over its bounding box."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, colour_at):
        for y in range(self.height):
            for x in range(self.width):
                r, g, b = colour_at(x + 0.5, y + 0.5)
                self.pixels[y * self.width + x] = [r, g, b, 1.0]

    def shape(self, distance, box, colour, opacity=1.0, soft=1.0):
        reach = soft / 2.0 + 2
        x0, y0, x1, y1 = box
        x0 = max(0, int(math.floor(x0 - reach)))
        y0 = max(0, int(math.floor(y0 - reach)))
        x1 = min(self.width, int(math.ceil(x1 + reach)))
        y1 = min(self.height, int(math.ceil(y1 + reach)))
        for y in range(y0, y1):
            row = y * self.width
            for x in range(x0, x1):
                d = distance(x + 0.5, y + 0.5)
                coverage = 0.5 - d / soft
                if coverage <= 0.0:
                    continue
                a = min(coverage, 1.0) * opacity
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                p = self.pixels[row + x]
                p[0] = c[0] * a + p[0] * (1.0 - a)
                p[1] = c[1] * a + p[1] * (1.0 - a)
                p[2] = c[2] * a + p[2] * (1.0 - a)
                p[3] = a + p[3] * (1.0 - a)

    def layer(self, other, opacity):
        """Lays another canvas of the same size over this one."""
        for p, q in zip(self.pixels, other.pixels):
            a = q[3] * opacity
            if a <= 0.0:
                continue
            for i in range(3):
                p[i] = q[i] * opacity + p[i] * (1.0 - a)
            p[3] = a + p[3] * (1.0 - a)

    def png(self, path):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if a > 0.0:
                    r, g, b = r / a, g / a, b / a
                raw.extend(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                    chunk(b"IEND", b""))


def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def distance(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r

    return distance, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def leaf(cx, cy, length, width, angle):
    """A pointed leaf: the intersection of two circles, turned by `angle`."""
    half = length / 2.0
    radius = (half * half + width * width) / (2.0 * width)
    offset = radius - width
    cos_a, sin_a = math.cos(angle), math.sin(angle)

    def distance(x, y):
        u = (x - cx) * cos_a + (y - cy) * sin_a
        v = -(x - cx) * sin_a + (y - cy) * cos_a
        return max(math.hypot(u, v - offset) - radius, math.hypot(u, v + offset) - radius)

    reach = half + 2
    return distance, (cx - reach, cy - reach, cx + reach, cy + reach)


def rounded_square(x0, y0, size, radius):
    cx, cy, half = x0 + size / 2.0, y0 + size / 2.0, size / 2.0 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - half, abs(y - cy) - half
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return distance, (x0, y0, x0 + size, y0 + size)


def sprig(canvas, points, scale, stem_colour, leaf_colour, blossom_colour):
    """A tamarisk sprig along a polyline: a tapering stem, feathery leaves on
    alternate sides and pink blossom clusters at the tip."""
    count = len(points) - 1
    for i in range(count):
        (ax, ay), (bx, by) = points[i], points[i + 1]
        width = scale * (3.2 - 1.8 * i / count)
        canvas.shape(*capsule(ax, ay, bx, by, width), stem_colour)
    for i in range(1, count):
        (ax, ay), (bx, by) = points[i - 1], points[i + 1]
        direction = math.atan2(by - ay, bx - ax)
        x, y = points[i]
        size = scale * (30 - 14 * i / count)
        for side in (-1, 1):
            angle = direction + side * 0.85
            lx = x + math.cos(angle) * size * 0.55
            ly = y + math.sin(angle) * size * 0.55
            canvas.shape(*leaf(lx, ly, size, size * 0.22, angle), leaf_colour)
    tip_x, tip_y = points[-1]
    for k, (dx, dy, r) in enumerate([(0, 0, 7.5), (-9, 6, 6), (9, 5, 6), (-4, -9, 5.5), (6, -8, 5), (0, 12, 5)]):
        canvas.shape(*circle(tip_x + dx * scale, tip_y + dy * scale, r * scale), blossom_colour)
        canvas.shape(*circle(tip_x + dx * scale - r * scale * 0.3, tip_y + dy * scale - r * scale * 0.3,
                             r * scale * 0.35), hex_colour("#fde3ec"), 0.9)


def curve(x0, y0, x1, y1, bend, steps):
    """Points of a quadratic curve from (x0, y0) to (x1, y1) bowed sideways by `bend`."""
    mx, my = (x0 + x1) / 2.0 + bend, (y0 + y1) / 2.0
    points = []
    for i in range(steps + 1):
        t = i / steps
        points.append(((1 - t) ** 2 * x0 + 2 * (1 - t) * t * mx + t * t * x1,
                       (1 - t) ** 2 * y0 + 2 * (1 - t) * t * my + t * t * y1))
    return points


def draw_logo(path):
    size = 256
    canvas = Canvas(size, size)
    top, bottom = hex_colour("#3a9a68"), hex_colour("#17533a")

    def tile_colour(x, y):
        t = y / size
        return tuple(top[i] * (1 - t) + bottom[i] * t for i in range(3))

    canvas.shape(*rounded_square(8, 8, 240, 54), tile_colour)
    canvas.shape(*rounded_square(8, 8, 240, 54), hex_colour("#ffffff"), 0.08, soft=14.0)
    sprig(canvas, curve(120, 222, 138, 62, -26, 7), 1.55, hex_colour("#f4faf4"), hex_colour("#d8f0dd"),
          hex_colour("#f29bbd"))
    canvas.png(path)


def draw_splash(path):
    width, height = 1296, 864
    canvas = Canvas(width, height)
    dark, mid, light = hex_colour("#0f2e23"), hex_colour("#1d5640"), hex_colour("#2f7a58")

    def sky(x, y):
        t = min(1.0, max(0.0, 0.75 * x / width + 0.35 * y / height))
        if t < 0.6:
            s = t / 0.6
            return tuple(dark[i] * (1 - s) + mid[i] * s for i in range(3))
        s = (t - 0.6) / 0.4
        return tuple(mid[i] * (1 - s) + light[i] * s for i in range(3))

    canvas.fill(sky)
    # A low sun behind the hills, with a soft glow.
    sun_x, sun_y = 960, 640
    canvas.shape(*circle(sun_x, sun_y, 260), hex_colour("#f3d9a0"), 0.10, soft=260.0)
    canvas.shape(*circle(sun_x, sun_y, 80), hex_colour("#f6e2b0"), 0.85, soft=3.0)
    # Three rows of steppe hills, nearer rows darker.
    for base, amplitude, period, phase, colour in [(690, 30, 520, 0.6, "#2a6b4e"), (745, 24, 380, 2.1, "#215a42"),
                                                   (805, 18, 300, 4.0, "#173f2f")]:
        c = hex_colour(colour)

        def hill(x, y, base=base, amplitude=amplitude, period=period, phase=phase):
            ridge = base - amplitude * math.sin(x / period * 2 * math.pi + phase) - 0.5 * amplitude * math.sin(
                x / period * 5.3 + phase * 1.7)
            return ridge - y

        canvas.shape(hill, (0, base - 2 * amplitude, width, height), c)
    # A large sprig on the right, and a fainter one behind it.
    for points, scale, opacity in [(curve(1270, 880, 1190, 330, -60, 8), 2.2, 0.35),
                                   (curve(1180, 900, 1000, 140, 120, 11), 3.2, 0.7)]:
        branch = Canvas(width, height)
        sprig(branch, points, scale, hex_colour("#dcefe1"), hex_colour("#a9d3b6"), hex_colour("#ee9dbe"))
        canvas.layer(branch, opacity)
    # A thin accent line under the place of the subtitle.
    canvas.shape(*capsule(100, 590, 430, 590, 1.6), hex_colour("#8fc3a2"), 0.7)
    canvas.png(path)


if __name__ == "__main__":
    draw_logo(os.path.join(HERE, "logo.png"))
    draw_splash(os.path.join(HERE, "splash-art.png"))
