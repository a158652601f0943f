#!/usr/bin/env python3
"""Draws the editor's artwork and writes it as XPM sources in editor/images/.

    python3 scripts/make-artwork.py [output directory]

Pure Python, no packages: text comes from the small pixel font below, scaled
with exact area coverage (so fractional scales are anti-aliased), shapes are
supersampled. Each image has a fixed palette of exactly the colour count its
consumers expect; every pixel takes the nearest palette entry. The output is
deterministic: rerunning on an unchanged script changes nothing.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PANEL = (77, 81, 84)  # colour 24 of the shared table: the panel background
ORANGE = (255, 128, 0)
YELLOW = (255, 236, 0)

# A pixel font: 7 rows above the baseline, 2 below for descenders. '#' is ink.
# Lower case comes in two widths: the regular one for the title, a condensed
# one (3 columns) for the small lines.
GLYPHS_COMMON = {
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "S": [".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": [".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"],
    ".": [".", ".", ".", ".", ".", ".", "#"],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "l": ["#", "#", "#", "#", "#", "#", "#"],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}

GLYPHS_REGULAR = {
    "a": ["....", "....", ".##.", "...#", ".###", "#..#", ".###"],
    "c": ["...", "...", ".##", "#..", "#..", "#..", ".##"],
    "e": ["....", "....", ".##.", "#..#", "####", "#...", ".###"],
    "h": ["#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#"],
    "n": ["....", "....", "###.", "#..#", "#..#", "#..#", "#..#"],
    "o": ["....", "....", ".##.", "#..#", "#..#", "#..#", ".##."],
    "q": ["....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", "...#"],
    "t": [".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"],
    "u": ["....", "....", "#..#", "#..#", "#..#", "#..#", ".###"],
    "v": [".....", ".....", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
}

GLYPHS_CONDENSED = {
    "a": ["...", "...", "##.", "..#", ".##", "#.#", ".##"],
    "b": ["#..", "#..", "##.", "#.#", "#.#", "#.#", "##."],
    "c": ["...", "...", ".##", "#..", "#..", "#..", ".##"],
    "d": ["..#", "..#", ".##", "#.#", "#.#", "#.#", ".##"],
    "e": ["...", "...", ".#.", "#.#", "###", "#..", ".##"],
    "g": ["...", "...", ".##", "#.#", "#.#", "#.#", ".##", "..#", "##."],
    "h": ["#..", "#..", "##.", "#.#", "#.#", "#.#", "#.#"],
    "k": ["#..", "#..", "#.#", "#.#", "##.", "#.#", "#.#"],
    "m": [".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": ["...", "...", "##.", "#.#", "#.#", "#.#", "#.#"],
    "o": ["...", "...", ".#.", "#.#", "#.#", "#.#", ".#."],
    "q": ["...", "...", ".##", "#.#", "#.#", "#.#", ".##", "..#", "..#"],
    "r": ["...", "...", "#.#", "##.", "#..", "#..", "#.."],
    "s": ["...", "...", ".##", "#..", ".#.", "..#", "##."],
    "t": [".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"],
    "u": ["...", "...", "#.#", "#.#", "#.#", "#.#", ".##"],
    "v": ["...", "...", "#.#", "#.#", "#.#", ".#.", ".#."],
}

FONT_ROWS = 9  # 7 above the baseline, 2 below


def glyph(char, condensed):
    table = GLYPHS_CONDENSED if condensed else GLYPHS_REGULAR
    rows = table.get(char) or GLYPHS_COMMON.get(char)
    if rows is None:
        raise SystemExit("make-artwork: no glyph for %r" % char)
    return rows


def text_cells(text, condensed, spacing):
    """The ink cells (column, row) of text in font units, and its width."""
    cells = []
    x = 0
    for index, char in enumerate(text):
        rows = glyph(char, condensed)
        for row, line in enumerate(rows):
            for column, mark in enumerate(line):
                if mark == "#":
                    cells.append((x + column, row))
        x += len(rows[0])
        if index + 1 < len(text):
            x += spacing
    return cells, x


def text_width(text, condensed, spacing):
    return text_cells(text, condensed, spacing)[1]


def coverage_of_text(width, height, text, condensed, spacing, scale_x, scale_y, left, top):
    """Exact area coverage (0..1) of each pixel by the scaled text."""
    coverage = [[0.0] * width for _ in range(height)]
    cells, _ = text_cells(text, condensed, spacing)
    for column, row in cells:
        x0, x1 = left + column * scale_x, left + (column + 1) * scale_x
        y0, y1 = top + row * scale_y, top + (row + 1) * scale_y
        for py in range(max(0, int(y0)), min(height, int(y1) + 1)):
            dy = min(y1, py + 1) - max(y0, py)
            if dy <= 0:
                continue
            for px in range(max(0, int(x0)), min(width, int(x1) + 1)):
                dx = min(x1, px + 1) - max(x0, px)
                if dx > 0:
                    coverage[py][px] += dx * dy
    return [[min(1.0, value) for value in line] for line in coverage]


def coverage_of_polygon(width, height, points, samples=8):
    """Supersampled coverage of a polygon (even-odd rule)."""

    def inside(x, y):
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                result = not result
        return result

    coverage = [[0.0] * width for _ in range(height)]
    step = 1.0 / samples
    for py in range(height):
        for px in range(width):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                        hits += 1
            coverage[py][px] = hits / float(samples * samples)
    return coverage


def rotate_to_read_upwards(pixels):
    """A quarter turn counter-clockwise: text drawn left to right then reads
    from bottom to top."""
    height, width = len(pixels), len(pixels[0])
    return [[pixels[y][width - 1 - x] for y in range(height)] for x in range(width)]


def mix(a, b, amount):
    return tuple(int(round(a[i] + (b[i] - a[i]) * amount)) for i in range(3))


def ramp(background, ink, count):
    """count colours from background (entry 0) to ink (the last)."""
    return [mix(background, ink, k / float(count - 1)) for k in range(count)]


def nearest_level(value, count):
    return int(round(value * (count - 1)))


# Characters for pixels: printable ASCII without the quote and backslash
# (string syntax) and the question mark (no trigraph look-alikes).
PIXEL_CHARS = "".join(chr(c) for c in range(35, 127) if chr(c) not in "\\?") + " !"


def codes(count, chars_per_pixel):
    if chars_per_pixel == 1:
        if count > len(PIXEL_CHARS):
            raise SystemExit("make-artwork: %d colours need 2 characters per pixel" % count)
        return list(PIXEL_CHARS[:count])
    alphabet = PIXEL_CHARS[:-2]
    return [alphabet[k // len(alphabet)] + alphabet[k % len(alphabet)] for k in range(count)]


def xpm_lines(indices, palette, chars_per_pixel):
    """The XPM strings of an image given as rows of palette indices."""
    if len(set(palette)) != len(palette):
        raise SystemExit("make-artwork: a palette repeats a colour")
    height, width = len(indices), len(indices[0])
    names = codes(len(palette), chars_per_pixel)
    lines = ["%d %d %d %d" % (width, height, len(palette), chars_per_pixel)]
    for name, (red, green, blue) in zip(names, palette):
        lines.append("%s c #%02X%02X%02X" % (name, red, green, blue))
    for row in indices:
        lines.append("".join(names[index] for index in row))
    return lines


def distinct(colours):
    """Nudges repeated colours (rounding can make two entries equal) one step
    apart, keeping the count."""
    seen = set()
    result = []
    for colour in colours:
        red, green, blue = colour
        while (red, green, blue) in seen:
            blue = blue + 1 if blue < 255 else blue - 1
            if (red, green, blue) in seen and blue in (0, 255):
                green = green + 1 if green < 255 else green - 1
        seen.add((red, green, blue))
        result.append((red, green, blue))
    return result


def title_strip():
    """12 x 121, 137 colours, 2 characters: "Velvetquench" reading upwards,
    orange at the start turning yellow, on the panel background."""
    length, thickness, colours = 121, 12, 137
    bands, levels = 17, 8  # 17 x 8 ink colours + the background = 137
    text, spacing, scale = "Velvetquench", 3, 1.25
    left = (length - text_width(text, False, spacing) * scale) / 2.0
    top = (thickness - FONT_ROWS * scale) / 2.0
    coverage = coverage_of_text(length, thickness, text, False, spacing, scale, scale, left, top)
    palette = [PANEL]
    for band in range(bands):
        ink = mix(ORANGE, YELLOW, band / float(bands - 1))
        palette.extend(mix(PANEL, ink, level / float(levels)) for level in range(1, levels + 1))
    palette = distinct(palette)
    assert len(palette) == colours
    indices = []
    for row in coverage:
        line = []
        for x, value in enumerate(row):
            level = int(value * levels + 0.5)
            band = min(bands - 1, x * bands // length)
            line.append(0 if level == 0 else 1 + band * levels + level - 1)
        indices.append(line)
    return xpm_lines(rotate_to_read_upwards(indices), palette, 2)


def grey_line(width, height, colours, text, ink, upwards):
    """Small grey text centred in the strip, with a soft shadow, on the panel
    background: the palette is a ramp from the background to the ink."""
    spacing = 1
    length, thickness = (height, width) if upwards else (width, height)
    text_length = text_width(text, True, spacing)
    if text_length > length - 2:
        raise SystemExit("make-artwork: %r does not fit in %d pixels" % (text, length))
    left = float((length - text_length) // 2)
    top = float((thickness - FONT_ROWS) // 2)
    body = coverage_of_text(length, thickness, text, True, spacing, 1.0, 1.0, left, top)
    shadow = coverage_of_text(length, thickness, text, True, spacing, 1.0, 1.0, left + 0.5, top + 0.5)
    palette = distinct(ramp(PANEL, ink, colours))
    indices = []
    for y in range(thickness):
        line = []
        for x in range(length):
            # The shadow darkens towards the background only slightly, so the
            # text keeps its crisp pixels and its edges soften.
            value = max(body[y][x], 0.35 * shadow[y][x])
            line.append(nearest_level(value, colours))
        indices.append(line)
    if upwards:
        indices = rotate_to_read_upwards(indices)
    return indices, palette


def caption():
    """130 x 20, 94 colours, 2 characters: product, version and vendor."""
    indices, palette = grey_line(130, 20, 94, "Velvetquench 1.01  velvetquench.io", (178, 182, 186), False)
    return xpm_lines(indices, palette, 2)


def notice_strip():
    """13 x 119, 77 colours, 1 character: the plug-in format's trademark
    notice reading upwards."""
    indices, palette = grey_line(13, 119, 77, "VST is a Steinberg trademark", (150, 154, 158), True)
    return xpm_lines(indices, palette, 1)


# The arrow: tip at the top left, as the usual pointer.
ARROW = [(1.0, 1.0), (1.0, 18.5), (5.2, 14.6), (8.4, 21.6), (11.2, 20.4), (8.0, 13.4), (13.6, 13.4)]


def grown(points, amount):
    """The polygon pushed outwards from its centre by about amount pixels."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    result = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        distance = (dx * dx + dy * dy) ** 0.5 or 1.0
        result.append((x + dx / distance * amount, y + dy / distance * amount))
    return result


def cursor_mask():
    """24 x 24, 2 colours, 1 character: black where the arrow and its outline
    are, white elsewhere (the screen shows through where the mask is white)."""
    coverage = coverage_of_polygon(24, 24, grown(ARROW, 1.2), samples=4)
    palette = [(255, 255, 255), (0, 0, 0)]
    indices = [[1 if value >= 0.25 else 0 for value in row] for row in coverage]
    return xpm_lines(indices, palette, 1)


def cursor_image():
    """24 x 24, 116 colours, 2 characters: the orange arrow, lighter at the
    tip, with soft edges on black (black leaves the masked screen black: the
    outline)."""
    bands, levels = 23, 5  # 23 x 5 shades + black = 116
    coverage = coverage_of_polygon(24, 24, ARROW)
    light, dark = (255, 190, 80), (230, 100, 0)
    black = (0, 0, 0)
    palette = [black]
    for band in range(bands):
        ink = mix(light, dark, band / float(bands - 1))
        palette.extend(mix(black, ink, level / float(levels)) for level in range(1, levels + 1))
    palette = distinct(palette)
    indices = []
    for y, row in enumerate(coverage):
        band = min(bands - 1, y * bands // 24)
        line = []
        for value in row:
            level = int(value * levels + 0.5)
            line.append(0 if level == 0 else 1 + band * levels + level - 1)
        indices.append(line)
    return xpm_lines(indices, palette, 2)


IMAGES = [
    ("text_logo", title_strip),
    ("text_copy", caption),
    ("text_stein", notice_strip),
    ("cursor_arrow_AND", cursor_mask),
    ("cursor_arrow_XOR", cursor_image),
]


def c_source(name, lines):
    out = ["// Written by scripts/make-artwork.py: change the script and rerun it, do not edit.",
           '#include "editor/Images.h"', "", "namespace vorn::images {", "", "// clang-format off",
           "char const* const %s[] = {" % name]
    out.extend('    "%s",' % line for line in lines)
    out.extend(["};", "// clang-format on", "", "}  // namespace vorn::images", ""])
    return "\n".join(out)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "editor", "images")
    os.makedirs(directory, exist_ok=True)
    for name, draw in IMAGES:
        path = os.path.join(directory, name + ".cpp")
        with open(path, "w") as out:
            out.write(c_source(name, draw()))
        print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
