#!/usr/bin/env python3
"""Draws Tagwright's bitmaps and icons and writes them as BMP and ICO files.

Usage: imagegen.py OUTPUT_DIR
Writes logo.bmp (280 x 82), scan_ok.bmp and scan_failed.bmp (211 x 83), the program icon
tagwright.ico and the four key faces key_camera.ico, key_page.ico, key_moon.ico, key_sun.ico
(64 x 64, 24-bit). Shapes are drawn with 4 x 4 supersampling; texts use the pixel font below.
The output is deterministic, so regenerating leaves committed files unchanged.
"""
import math
import os
import struct
import sys

SUPERSAMPLE = 4

# A proportional pixel font: '#' for a set pixel; the width is the row length. Glyphs stand on
# row 7 (the baseline); a glyph with a descender has rows below it.
FONT = {
    ' ': ["...", "...", "...", "...", "...", "...", "..."],
    '!': ["#", "#", "#", "#", "#", ".", "#"],
    '.': ["..", "..", "..", "..", "..", "##", "##"],
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'F': ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    'I': ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'a': [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    'c': ["....", "....", ".###", "#...", "#...", "#...", ".###"],
    'd': ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'g': [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    'h': ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    'i': ["#", ".", "#", "#", "#", "#", "#"],
    'l': ["##", ".#", ".#", ".#", ".#", ".#", ".#"],
    'n': ["....", "....", "###.", "#..#", "#..#", "#..#", "#..#"],
    'r': ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    't': [".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"],
    'w': [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
}


def text_width(text, scale):
    return (sum(len(FONT[c][0]) for c in text) + len(text) - 1) * scale


class Canvas:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.pixels = [[list(background) for _ in range(width)] for _ in range(height)]
        self.alpha = [[0.0] * width for _ in range(height)]  # shape coverage, for icon masks

    def fill(self, inside, color, box=None):
        """Blends `color` over every pixel by the share of its samples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        n = SUPERSAMPLE
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(px + (sx + 0.5) / n, py + (sy + 0.5) / n):
                            hits += 1
                if hits:
                    a = hits / (n * n)
                    p = self.pixels[py][px]
                    for i in range(3):
                        p[i] = p[i] * (1 - a) + color[i] * a
                    self.alpha[py][px] = max(self.alpha[py][px], a)

    def text(self, text, x, y, scale, color):
        for c in text:
            glyph = FONT[c]
            for row, line in enumerate(glyph):
                for col, bit in enumerate(line):
                    if bit == '#':
                        gx, gy = x + col * scale, y + row * scale
                        self.fill(lambda px, py: True, color, (gx, gy, gx + scale, gy + scale))
            x += (len(glyph[0]) + 1) * scale


# Shapes: predicates over a point.
def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_outer, r_inner, start_deg=0.0, end_deg=360.0):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        if not (r_inner * r_inner <= d <= r_outer * r_outer):
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return start_deg <= angle <= end_deg or start_deg <= angle + 360.0 <= end_deg
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def rotated_rect(cx, cy, length, thickness, angle_deg, offset):
    """A bar of the given size whose centre lies `offset` from (cx, cy) along angle_deg."""
    a = math.radians(angle_deg)
    ux, uy = math.cos(a), math.sin(a)
    def inside(x, y):
        dx, dy = x - cx, y - cy
        along = dx * ux + dy * uy - offset
        across = -dx * uy + dy * ux
        return abs(along) <= length / 2 and abs(across) <= thickness / 2
    return inside


WHITE = (255, 255, 255)
PANEL = (216, 216, 216)
PANEL_EDGE = (150, 150, 150)
INFO_BLUE = (30, 90, 200)
INK = (32, 32, 32)
KEY_FACE = (184, 184, 184)
KEY_EDGE = (112, 112, 112)
KEY_LIGHT = (212, 212, 212)
SYMBOL = (40, 40, 40)
BRAND = (20, 60, 140)
BRAND_LIGHT = (70, 140, 220)


def feedback_panel(words):
    c = Canvas(211, 83, WHITE)
    c.fill(rounded_rect(1, 1, 210, 82, 14), PANEL_EDGE)
    c.fill(rounded_rect(3, 3, 208, 80, 12), PANEL)
    # The information sign: a blue disc with a white "i".
    c.fill(circle(38, 41.5, 24), INFO_BLUE, (14, 17, 63, 66))
    c.fill(circle(38, 28.5, 4), WHITE, (33, 24, 43, 33))
    c.fill(rounded_rect(34.5, 36, 41.5, 57, 2), WHITE, (34, 35, 42, 58))
    scale = 3 if text_width(words, 3) <= 135 else 2
    x = 70 + (135 - text_width(words, scale)) // 2
    c.text(words, x, (83 - 7 * scale) // 2, scale, INK)
    return c


def tag_shape(x0, y0, x1, y1, hole_r):
    """A luggage tag pointing left: a rectangle with a cut-off nose and a round hole in it."""
    h = y1 - y0
    nose = h * 0.45
    body = polygon([(x0, (y0 + y1) / 2), (x0 + nose, y0), (x1, y0), (x1, y1), (x0 + nose, y1)])
    return minus(body, circle(x0 + nose * 0.75, (y0 + y1) / 2, hole_r))


def radio_waves(cx, cy, scale):
    arcs = [ring(cx, cy, r + 2.2 * scale, r, -40, 40) for r in (5 * scale, 9 * scale, 13 * scale)]
    return union(*arcs)


def logo():
    c = Canvas(280, 82, WHITE)
    c.fill(tag_shape(6, 24, 50, 58, 4), BRAND, (5, 23, 51, 59))
    c.fill(radio_waves(50, 41, 1.5), BRAND_LIGHT, (50, 10, 84, 72))
    c.text("Tagwright", 86, 20, 4, BRAND)
    c.fill(rounded_rect(86, 66, 274, 69, 1.5), BRAND_LIGHT, (85, 65, 275, 70))
    return c


def program_icon(size):
    s = size / 64.0
    c = Canvas(size, size, (0, 0, 0))
    c.fill(rounded_rect(2 * s, 2 * s, 62 * s, 62 * s, 10 * s), BRAND)
    c.fill(tag_shape(8 * s, 20 * s, 38 * s, 44 * s, 3 * s), WHITE)
    c.fill(radio_waves(38 * s, 32 * s, s), BRAND_LIGHT)
    return c


def key_face(symbol):
    c = Canvas(64, 64, (0, 0, 0))
    c.fill(rounded_rect(2, 2, 62, 62, 10), KEY_EDGE)
    c.fill(rounded_rect(4, 4, 60, 60, 8), KEY_FACE)
    c.fill(rounded_rect(7, 6, 57, 12, 3), KEY_LIGHT)
    c.fill(symbol, SYMBOL, (8, 8, 56, 56))
    return c


def camera():
    body = rounded_rect(12, 22, 52, 48, 4)
    bump = rounded_rect(24, 17, 38, 24, 2)
    lens = ring(32, 35, 9, 5.5)
    return union(minus(body, circle(32, 35, 9)), bump, lens, circle(32, 35, 3))


def page():
    outline = polygon([(18, 12), (38, 12), (48, 22), (48, 52), (18, 52)])
    inner = polygon([(21, 15), (36, 15), (36, 24), (45, 24), (45, 49), (21, 49)])
    fold = polygon([(38, 12), (38, 22), (48, 22)])
    lines = union(*[rounded_rect(25, y, 41, y + 2, 1) for y in (30, 36, 42)])
    return union(minus(outline, inner), fold, lines)


def moon():
    return minus(circle(32, 32, 18), circle(41, 26, 15))


def sun():
    rays = union(*[rotated_rect(32, 32, 8, 3.5, a, 18) for a in range(0, 360, 45)])
    return union(circle(32, 32, 10), rays)


def write_bmp(path, canvas):
    w, h = canvas.width, canvas.height
    stride = (w * 3 + 3) & ~3
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for r, g, b in canvas.pixels[y]:
            row += bytes((round(b), round(g), round(r)))
        rows += row + bytes(stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    with open(path, 'wb') as f:
        f.write(header + info + rows)


def icon_image(canvas):
    """One ICO image: a 24-bit colour bitmap and a 1-bit mask, set where the pixel is clear."""
    w, h = canvas.width, canvas.height
    stride = (w * 3 + 3) & ~3
    mask_stride = ((w + 31) // 32) * 4
    colour, mask = bytearray(), bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        bits = bytearray(mask_stride)
        for x, (r, g, b) in enumerate(canvas.pixels[y]):
            if canvas.alpha[y][x] < 0.5:
                row += bytes(3)
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                row += bytes((round(b), round(g), round(r)))
        colour += row + bytes(stride - len(row))
        mask += bits
    info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 24, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return info + colour + mask


def write_ico(path, canvases):
    images = [icon_image(c) for c in canvases]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, image in zip(canvases, images):
        out += struct.pack('<BBBBHHII', c.width % 256, c.height % 256, 0, 0, 1, 24, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, 'logo.bmp'), logo())
    write_bmp(os.path.join(out, 'scan_ok.bmp'), feedback_panel("Scan OK!"))
    write_bmp(os.path.join(out, 'scan_failed.bmp'), feedback_panel("Scan Failed!"))
    write_ico(os.path.join(out, 'tagwright.ico'), [program_icon(64), program_icon(32), program_icon(16)])
    for name, symbol in (('camera', camera()), ('page', page()), ('moon', moon()), ('sun', sun())):
        write_ico(os.path.join(out, 'key_%s.ico' % name), [key_face(symbol)])


if __name__ == '__main__':
    main()
