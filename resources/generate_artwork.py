#!/usr/bin/python3
"""Draws the editor's fifteen bitmaps with Cairo and writes them as 24-bit BMP files.

Run with Debian's Python and its Cairo binding, from the repository root:

    bash scripts/setup.sh artwork
    /usr/bin/python3 resources/generate_artwork.py

The files it writes in resources/ are committed; building never runs this.

The whole face is drawn once, lit from the top left. The pictures that are
copied over the face (slider columns, knob) are cut from that drawing with the
control drawn in, so that their edges match the face beneath exactly. The
keyed pictures (step lenses, slider handle, knob light) get a surround of
exactly the key colour: every pixel at least half covered by the shape is
blended with the colour it will lie on, every other pixel is the key, so no
near-key fringe is left.
"""

import math
import os
import random
import struct
import sys

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Liberation Sans"

# ---- Palette -------------------------------------------------------------------------
PANEL_TOP = (0.215, 0.360, 0.640)
PANEL_BOTTOM = (0.120, 0.225, 0.450)
RECESS = (0.045, 0.085, 0.200)
RECESS_SHADOW = (0.015, 0.030, 0.080)
EDGE_LIGHT = (0.470, 0.610, 0.860)
LABEL = (0.880, 0.920, 1.000)
LABEL_DIM = (0.640, 0.740, 0.920)
COLUMN_FILL = (0.075, 0.130, 0.285)
# The value boxes carry white text: every pixel the text may lie on keeps a
# contrast of at least MIN_TEXT_CONTRAST with white (checked in box()).
BOX_TOP = (0.235, 0.415, 0.760)
BOX_BOTTOM = (0.185, 0.345, 0.665)
MIN_TEXT_CONTRAST = 4.5
CELL_TOP = (0.110, 0.185, 0.400)
CELL_BOTTOM = (0.070, 0.125, 0.300)
FRAME_YELLOW = (1.000, 0.830, 0.120)
KNOB_RED = (0.780, 0.090, 0.080)

YELLOW_KEY = (255, 255, 0)
BLACK_KEY = (0, 0, 0)

# ---- Layout of the face (window pixels) ------------------------------------------------
WIDTH, HEIGHT = 600, 246
COLUMNS = {106: (76, "BPM"), 117: (172, "SAMPLE (t)"), 112: (375, "FEEDBACK"), 113: (473, "DYNASENS")}
COLUMN_TOP, COLUMN_W, COLUMN_H = 29, 53, 160
# Across the column: the label runs up a strip at the left that the slider
# handle never covers, whatever its height; the handle rides on the slot.
LABEL_AXIS = 11.0    # the label's baseline, from the column's left edge
SLOT_CENTRE = 28.5   # the slot and the handle's middle
HANDLE_HALF_WIDTH = 13.0
BOX_XS = [10, 76, 172, 375, 473, 539]
BOX_Y, BOX_W, BOX_H = 4, 53, 20
STEP_Y, VOL_Y, PAN_Y = 193, 213, 229
KNOB_X, KNOB_Y, KNOB_W, KNOB_H = 255, 79, 89, 87
EMBLEM = (567.0, 120.5)  # inside the about press zone x 543..591, y 90..151
ADJUST_UP = (17, 93, 55, 111)  # press zones, inclusive
ADJUST_DOWN = (17, 128, 55, 146)


def step_x(i):
    return 76 + 30 * i


# ---- Helpers ---------------------------------------------------------------------------
def new_surface(width, height, alpha=False):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32 if alpha else cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    options.set_hint_metrics(cairo.HINT_METRICS_ON)
    ctx.set_font_options(options)
    return surface, ctx


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def vertical_gradient(y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgb(0, *top)
    g.add_color_stop_rgb(1, *bottom)
    return g


def shade(colour, amount):
    """Lighter for positive amounts, darker for negative ones."""
    if amount >= 0:
        return tuple(c + (1 - c) * amount for c in colour)
    return tuple(c * (1 + amount) for c in colour)


def text(ctx, s, x, y, size, colour, align="left", bold=True, slant=False, spacing=0.0):
    """Writes s with its baseline at y; align is left, centre or right of x."""
    ctx.select_font_face(FONT, cairo.FONT_SLANT_ITALIC if slant else cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    width = sum(ctx.text_extents(c).x_advance for c in s) + spacing * (len(s) - 1)
    if align == "centre":
        x -= width / 2
    elif align == "right":
        x -= width
    # A one-pixel shadow below and right of the letters, as the light comes from the top left.
    for dx, dy, c in ((0.8, 0.9, (0.02, 0.05, 0.14)), (0, 0, colour)):
        pen = x + dx
        ctx.set_source_rgb(*c)
        for ch in s:
            ctx.move_to(pen, y + dy)
            ctx.show_text(ch)
            pen += ctx.text_extents(ch).x_advance + spacing
    return width


def recess(ctx, x, y, w, h, r=2.0, margin=2):
    """A field sunk into the panel around the rectangle (x, y, w, h)."""
    x0, y0, w0, h0 = x - margin, y - margin, w + 2 * margin, h + 2 * margin
    # The lit lower and right rim outside the hole.
    rounded_rect(ctx, x0 - 0.5, y0 - 0.5, w0 + 1.5, h0 + 1.5, r + 0.5)
    ctx.set_source_rgba(*EDGE_LIGHT, 0.55)
    ctx.fill()
    rounded_rect(ctx, x0 - 0.5, y0 - 0.5, w0 + 0.5, h0 + 0.5, r + 0.5)
    ctx.set_source_rgb(*RECESS_SHADOW)
    ctx.fill()
    rounded_rect(ctx, x0 + 0.5, y0 + 0.5, w0 - 0.5, h0 - 0.5, r)
    ctx.set_source(vertical_gradient(y0, y0 + h0, shade(RECESS, -0.25), RECESS))
    ctx.fill()


# ---- The panel -------------------------------------------------------------------------
def draw_panel(ctx):
    ctx.set_source(vertical_gradient(0, HEIGHT, PANEL_TOP, PANEL_BOTTOM))
    ctx.paint()
    # A faint brushed grain, the same on every run.
    grain = random.Random(1402)
    for _ in range(900):
        y = grain.uniform(0, HEIGHT)
        x = grain.uniform(-40, WIDTH)
        length = grain.uniform(20, 120)
        light = grain.random() < 0.5
        ctx.set_source_rgba(1, 1, 1, 0.018) if light else ctx.set_source_rgba(0, 0, 0.05, 0.03)
        ctx.set_line_width(0.7)
        ctx.move_to(x, y)
        ctx.line_to(x + length, y)
        ctx.stroke()
    # A soft sheen across the top, and the panel's bevelled rim.
    sheen = cairo.LinearGradient(0, 0, 0, 90)
    sheen.add_color_stop_rgba(0, 1, 1, 1, 0.10)
    sheen.add_color_stop_rgba(1, 1, 1, 1, 0.0)
    ctx.set_source(sheen)
    ctx.rectangle(0, 0, WIDTH, 90)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.set_source_rgba(*EDGE_LIGHT, 0.8)
    ctx.move_to(0.5, HEIGHT)
    ctx.line_to(0.5, 0.5)
    ctx.line_to(WIDTH, 0.5)
    ctx.stroke()
    ctx.set_source_rgba(0.02, 0.04, 0.12, 0.9)
    ctx.move_to(WIDTH - 0.5, 0)
    ctx.line_to(WIDTH - 0.5, HEIGHT - 0.5)
    ctx.line_to(0, HEIGHT - 0.5)
    ctx.stroke()


def draw_logo(ctx, cx, baseline, size):
    """The product name with a pulse line that trails off in echoes."""
    ctx.select_font_face(FONT, cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(size)
    extents = ctx.text_extents("Pulsetrail")
    x = cx - extents.x_advance / 2
    ctx.move_to(x + 1.2, baseline + 1.4)
    ctx.text_path("Pulsetrail")
    ctx.set_source_rgba(0.01, 0.03, 0.10, 0.75)
    ctx.fill()
    ctx.move_to(x, baseline)
    ctx.text_path("Pulsetrail")
    g = cairo.LinearGradient(0, baseline - size * 0.8, 0, baseline)
    g.add_color_stop_rgb(0, 1.0, 1.0, 1.0)
    g.add_color_stop_rgb(1, 0.72, 0.82, 1.0)
    ctx.set_source(g)
    ctx.fill()

    # The pulse: a flat line, one sharp beat, then echoes that fade out under the
    # rest of the word.
    y = baseline + size * 0.5
    left = x + size * 0.05
    right = x + extents.x_advance
    beat = left + extents.x_advance * 0.16
    unit = size * 0.16
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_width(max(1.4, size * 0.075))
    ctx.move_to(left, y)
    ctx.line_to(beat, y)
    ctx.line_to(beat + unit * 0.7, y - unit * 2.1)
    ctx.line_to(beat + unit * 1.5, y + unit * 1.3)
    ctx.line_to(beat + unit * 2.2, y)
    ctx.line_to(beat + unit * 3.2, y)
    ctx.set_source_rgb(1.0, 0.30, 0.25)
    ctx.stroke()
    first = beat + unit * 4.3
    spacing = (right - first) / 6
    for k in range(7):
        radius = max(0.7, size * 0.07 * (1 - k * 0.12))
        ctx.arc(first + k * spacing, y, radius, 0, 2 * math.pi)
        ctx.set_source_rgba(1.0, 0.40, 0.35, 0.95 - k * 0.12)
        ctx.fill()


def draw_emblem(ctx, cx, cy, r):
    """A round badge: a struck point and its echoes spreading out."""
    ctx.arc(cx + 1.2, cy + 1.6, r + 0.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0.06, 0.45)
    ctx.fill()
    ring = cairo.LinearGradient(cx - r, cy - r, cx + r, cy + r)
    ring.add_color_stop_rgb(0, 0.93, 0.95, 1.0)
    ring.add_color_stop_rgb(0.5, 0.55, 0.62, 0.75)
    ring.add_color_stop_rgb(1, 0.25, 0.30, 0.42)
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.set_source(ring)
    ctx.fill()
    inner = r - 3.2
    face = cairo.RadialGradient(cx - inner * 0.3, cy - inner * 0.35, 1, cx, cy, inner)
    face.add_color_stop_rgb(0, 0.20, 0.33, 0.62)
    face.add_color_stop_rgb(1, 0.04, 0.08, 0.22)
    ctx.arc(cx, cy, inner, 0, 2 * math.pi)
    ctx.set_source(face)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.arc(cx, cy, inner + 0.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0.05, 0.8)
    ctx.stroke()
    source_x = cx - inner * 0.45
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for k, radius in enumerate((6.5, 10.5, 14.5)):
        ctx.set_line_width(2.2 - k * 0.4)
        ctx.arc(source_x, cy, radius, -0.85, 0.85)
        ctx.set_source_rgba(1.0, 0.42 + 0.1 * k, 0.40 + 0.1 * k, 0.95 - 0.22 * k)
        ctx.stroke()
    glow = cairo.RadialGradient(source_x, cy, 0.5, source_x, cy, 4.2)
    glow.add_color_stop_rgb(0, 1.0, 0.85, 0.80)
    glow.add_color_stop_rgb(0.5, 1.0, 0.25, 0.20)
    glow.add_color_stop_rgb(1, 0.65, 0.04, 0.04)
    ctx.arc(source_x, cy, 3.6, 0, 2 * math.pi)
    ctx.set_source(glow)
    ctx.fill()
    # A glint on the ring's upper left.
    ctx.set_line_width(1.3)
    ctx.arc(cx, cy, r - 1.3, math.pi * 1.05, math.pi * 1.45)
    ctx.set_source_rgba(1, 1, 1, 0.8)
    ctx.stroke()


def draw_adjust(ctx):
    """The ADJUST diamond: a raised up arrow above, a raised down arrow below.

    Each half, its shadow included, stays inside its press zone."""
    cx = (ADJUST_UP[0] + ADJUST_UP[2] + 1) / 2
    half_width = (ADJUST_UP[2] - ADJUST_UP[0] + 1) / 2 - 0.9

    def arrow(apex_y, base_y):
        up = apex_y < base_y
        pts = [(cx, apex_y), (cx + half_width, base_y), (cx - half_width, base_y)]
        ctx.move_to(pts[0][0] + 1.0, pts[0][1] + 1.2)
        for px, py in pts[1:]:
            ctx.line_to(px + 1.0, py + 1.2)
        ctx.close_path()
        ctx.set_source_rgba(0, 0, 0.06, 0.5)
        ctx.fill()
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        g = cairo.LinearGradient(cx - half_width, min(apex_y, base_y), cx + half_width, max(apex_y, base_y))
        g.add_color_stop_rgb(0, 0.58, 0.70, 0.92)
        g.add_color_stop_rgb(1, 0.20, 0.32, 0.58)
        ctx.set_source(g)
        ctx.fill_preserve()
        ctx.set_line_width(1)
        ctx.set_source_rgba(0.03, 0.06, 0.16, 0.9)
        ctx.stroke()
        # The lit edge: the upper left side of each triangle.
        ctx.set_line_width(1.2)
        ctx.set_source_rgba(1, 1, 1, 0.55)
        if up:
            ctx.move_to(cx - half_width + 2.2, base_y - 1.0)
            ctx.line_to(cx, apex_y + 2.0)
        else:
            ctx.move_to(cx - half_width + 2.2, base_y + 1.0)
            ctx.line_to(cx + half_width - 2.2, base_y + 1.0)
        ctx.stroke()
        # The arrow printed on the key.
        mid = (apex_y * 0.45 + base_y * 0.55)
        direction = -1 if up else 1
        ctx.move_to(cx, mid + direction * 5.0)
        ctx.line_to(cx + 5.5, mid - direction * 2.5)
        ctx.line_to(cx - 5.5, mid - direction * 2.5)
        ctx.close_path()
        ctx.set_source_rgb(1.0, 0.97, 0.85)
        ctx.fill()

    arrow(ADJUST_UP[1] + 0.4, ADJUST_UP[3] - 0.6)
    arrow(ADJUST_DOWN[3] - 0.6, ADJUST_DOWN[1] + 0.4)
    text(ctx, "ADJUST", cx, (ADJUST_UP[3] + ADJUST_DOWN[1]) / 2 + 4.5, 9.5, LABEL, "centre", spacing=0.3)


def light_path():
    """The window positions of the knob light's centre over the whole sweep, as the knob places it."""
    points = []
    for step in range(101):
        v = step / 100
        theta = 5.105 + 5.4096632 * (1 - v)
        left = int(299 + 27 * math.cos(theta)) - 3
        top = int(123 - 27 * math.sin(theta)) + int(-3 * math.sin(theta))
        points.append((left + 4.0, top + 4.0))
    return points


def knob_centre():
    """The centre of the circle that best fits the light's path, in window coordinates."""
    points = light_path()
    # Least squares for x^2 + y^2 + a x + b y + c = 0.
    sxx = sxy = syy = sx = sy = n = 0.0
    sxz = syz = sz = 0.0
    for x, y in points:
        z = x * x + y * y
        sxx += x * x
        sxy += x * y
        syy += y * y
        sx += x
        sy += y
        n += 1
        sxz += x * z
        syz += y * z
        sz += z
    m = [[sxx, sxy, sx, -sxz], [sxy, syy, sy, -syz], [sx, sy, n, -sz]]
    for col in range(3):
        pivot = max(range(col, 3), key=lambda r: abs(m[r][col]))
        m[col], m[pivot] = m[pivot], m[col]
        for r in range(3):
            if r != col:
                f = m[r][col] / m[col][col]
                m[r] = [a - f * b for a, b in zip(m[r], m[col])]
    a, b = m[0][3] / m[0][0], m[1][3] / m[1][1]
    return -a / 2, -b / 2


def draw_knob_scale(ctx, cx, cy):
    """Eleven ticks around the knob along the light's sweep, longer at the ends and the middle."""
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for k in range(11):
        v = k / 10
        theta = 5.105 + 5.4096632 * (1 - v)
        major = k in (0, 5, 10)
        inner, outer = (44.5, 50.5) if major else (45.5, 49.0)
        dx, dy = math.cos(theta), -math.sin(theta)
        for offset, colour in ((0.9, (0.02, 0.05, 0.14, 0.7)), (0.0, LABEL_DIM + (1.0,))):
            ctx.move_to(cx + inner * dx + offset, cy + inner * dy + offset)
            ctx.line_to(cx + outer * dx + offset, cy + outer * dy + offset)
            ctx.set_source_rgba(*colour)
            ctx.set_line_width(1.8 if major else 1.2)
            ctx.stroke()


def draw_screw(ctx, cx, cy, angle):
    """A countersunk panel screw, its slot turned by `angle`."""
    ctx.arc(cx, cy, 4.2, 0, 2 * math.pi)
    ctx.set_source(vertical_gradient(cy - 4.2, cy + 4.2, shade(RECESS, -0.2), EDGE_LIGHT))
    ctx.fill()
    head = cairo.LinearGradient(cx - 3.4, cy - 3.4, cx + 3.4, cy + 3.4)
    head.add_color_stop_rgb(0, 0.92, 0.94, 0.98)
    head.add_color_stop_rgb(1, 0.38, 0.42, 0.52)
    ctx.arc(cx, cy, 3.4, 0, 2 * math.pi)
    ctx.set_source(head)
    ctx.fill()
    ctx.set_line_width(1.2)
    dx, dy = 2.6 * math.cos(angle), 2.6 * math.sin(angle)
    ctx.move_to(cx - dx, cy - dy)
    ctx.line_to(cx + dx, cy + dy)
    ctx.set_source_rgb(0.16, 0.18, 0.24)
    ctx.stroke()


def draw_background(ctx):
    draw_panel(ctx)
    for (sx, sy), angle in zip(((36.5, 66.5), (36.5, 172.5), (565.5, 66.5), (565.5, 172.5)), (0.4, 1.9, 2.6, 0.9)):
        draw_screw(ctx, sx, sy, angle)
    draw_logo(ctx, 300, 34, 27)
    text(ctx, "STEP ECHO", 300, 63, 8.5, LABEL_DIM, "centre", spacing=2.2)
    for x in BOX_XS:
        recess(ctx, x, BOX_Y, BOX_W, BOX_H)
    for x in (c[0] for c in COLUMNS.values()):
        recess(ctx, x, COLUMN_TOP, COLUMN_W, COLUMN_H)
    for i in range(16):
        recess(ctx, step_x(i), STEP_Y, 28, 17, r=5.5, margin=1)
        recess(ctx, step_x(i), VOL_Y, 28, 13, r=1.5, margin=1)
        recess(ctx, step_x(i), PAN_Y, 28, 13, r=1.5, margin=1)
    text(ctx, "G", 36.5, 41, 13, LABEL, "centre")
    text(ctx, "S", 565.5, 41, 13, LABEL, "centre")
    text(ctx, "STEP", 70, 205.5, 9.5, LABEL, "right", spacing=0.4)
    text(ctx, "VOL", 70, 223.5, 9.5, LABEL, "right", spacing=0.4)
    text(ctx, "PAN", 70, 239.5, 9.5, LABEL, "right", spacing=0.4)
    draw_adjust(ctx)
    cx, cy = knob_centre()
    # The knob stands in a shallow round well.
    ctx.arc(cx + 0.6, cy + 0.8, 43.2, 0, 2 * math.pi)
    ctx.set_source_rgba(*EDGE_LIGHT, 0.45)
    ctx.fill()
    ctx.arc(cx, cy, 43.0, 0, 2 * math.pi)
    ctx.set_source(vertical_gradient(cy - 43, cy + 43, shade(RECESS, -0.3), shade(RECESS, 0.1)))
    ctx.fill()
    draw_knob_scale(ctx, cx, cy)
    text(ctx, "VALUE", cx, 185, 9.5, LABEL, "centre", spacing=1.2)
    draw_emblem(ctx, EMBLEM[0], EMBLEM[1], 23)


# ---- Controls drawn into the face ---------------------------------------------------------
def draw_column(ctx, x, label):
    y, w, h = COLUMN_TOP, COLUMN_W, COLUMN_H
    ctx.rectangle(x, y, w, h)
    ctx.set_source(vertical_gradient(y, y + h, shade(COLUMN_FILL, 0.10), shade(COLUMN_FILL, -0.15)))
    ctx.fill()
    # The inside of the field is shaded at its top and left edges.
    ctx.set_line_width(1)
    ctx.set_source_rgba(0, 0, 0.04, 0.6)
    ctx.move_to(x + 0.5, y + h)
    ctx.line_to(x + 0.5, y + 0.5)
    ctx.line_to(x + w, y + 0.5)
    ctx.stroke()
    # The slot the handle rides in: from the value 1 position to the value 0 position.
    slot_x = x + SLOT_CENTRE
    top, bottom = y + 9.5, y + h - 9.5
    rounded_rect(ctx, slot_x - 3, top, 6, bottom - top, 3)
    ctx.set_source_rgb(0.01, 0.02, 0.06)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.move_to(slot_x + 3.5, top + 3)
    ctx.line_to(slot_x + 3.5, bottom - 1)
    ctx.set_source_rgba(*EDGE_LIGHT, 0.5)
    ctx.stroke()
    # Ticks on the right of the slot, one for each tenth of the travel.
    for k in range(11):
        # The handle's middle lies 150.5 pixels down at 0 and 11.5 down at 1.
        ty = math.floor(y + 150.5 - 13.9 * k) + 0.5
        major = k % 5 == 0
        ctx.move_to(slot_x + 7, ty)
        ctx.line_to(slot_x + (15 if major else 12), ty)
        ctx.set_source_rgba(*LABEL_DIM, 0.95 if major else 0.6)
        ctx.set_line_width(1)
        ctx.stroke()
    draw_column_label(ctx, x, label)


def draw_column_label(ctx, x, label):
    """The label runs up the column's left strip, its letters' tops toward the left edge."""
    ctx.save()
    ctx.translate(x + LABEL_AXIS, COLUMN_TOP + COLUMN_H / 2)
    ctx.rotate(-math.pi / 2)
    text(ctx, label, 0, 0, 10, LABEL, "centre", spacing=0.8)
    ctx.restore()


def label_columns(label):
    """The pixel columns (from the column's left edge) that the label touches."""
    surface, ctx = new_surface(COLUMN_W, COLUMN_H, alpha=True)
    ctx.translate(0, -COLUMN_TOP)
    draw_column_label(ctx, 0, label)
    surface.flush()
    data, stride = surface.get_data(), surface.get_stride()
    return {x for y in range(COLUMN_H) for x in range(COLUMN_W) if data[y * stride + 4 * x + 3] > 0}


def draw_knob(ctx):
    cx, cy = knob_centre()
    skirt, cap = 39.5, 35.5
    ctx.arc(cx + 2, cy + 2.6, skirt + 0.5, 0, 2 * math.pi)
    ctx.set_source_rgba(0, 0, 0.04, 0.55)
    ctx.fill()
    # The skirt: dark, knurled, lit at the upper left.
    g = cairo.LinearGradient(cx - skirt, cy - skirt, cx + skirt, cy + skirt)
    g.add_color_stop_rgb(0, 0.46, 0.08, 0.07)
    g.add_color_stop_rgb(1, 0.16, 0.02, 0.02)
    ctx.arc(cx, cy, skirt, 0, 2 * math.pi)
    ctx.set_source(g)
    ctx.fill()
    for k in range(60):
        a = 2 * math.pi * k / 60
        light = 0.5 + 0.5 * math.cos(a - math.radians(225))
        ctx.move_to(cx + (cap + 0.8) * math.cos(a), cy + (cap + 0.8) * math.sin(a))
        ctx.line_to(cx + (skirt - 0.6) * math.cos(a), cy + (skirt - 0.6) * math.sin(a))
        ctx.set_source_rgba(1.0, 0.6, 0.55, 0.08 + 0.22 * light)
        ctx.set_line_width(1)
        ctx.stroke()
    # The cap: a red dome lit from the upper left.
    dome = cairo.RadialGradient(cx - cap * 0.38, cy - cap * 0.42, 2, cx, cy, cap)
    dome.add_color_stop_rgb(0, 1.0, 0.55, 0.48)
    dome.add_color_stop_rgb(0.35, 0.92, 0.16, 0.13)
    dome.add_color_stop_rgb(1, 0.52, 0.04, 0.04)
    ctx.arc(cx, cy, cap, 0, 2 * math.pi)
    ctx.set_source(dome)
    ctx.fill()
    ctx.set_line_width(1.2)
    ctx.arc(cx, cy, cap - 0.4, 0, 2 * math.pi)
    ctx.set_source_rgba(0.20, 0.0, 0.0, 0.8)
    ctx.stroke()
    ctx.set_line_width(1.4)
    ctx.arc(cx, cy, cap - 1.6, math.radians(190), math.radians(260))
    ctx.set_source_rgba(1, 0.85, 0.80, 0.6)
    ctx.stroke()
    # A shallow dish in the middle of the cap, lit from the opposite side.
    dish = cairo.LinearGradient(cx - 12, cy - 12, cx + 12, cy + 12)
    dish.add_color_stop_rgb(0, 0.55, 0.05, 0.05)
    dish.add_color_stop_rgb(1, 0.95, 0.28, 0.24)
    ctx.arc(cx, cy, 13, 0, 2 * math.pi)
    ctx.set_source(dish)
    ctx.fill()


# ---- Pictures that stand alone --------------------------------------------------------------
def box(selected):
    surface, ctx = new_surface(BOX_W, BOX_H)
    ctx.set_source(vertical_gradient(0, BOX_H, BOX_TOP, BOX_BOTTOM))
    ctx.paint()
    gloss = cairo.LinearGradient(0, 0, 0, BOX_H / 2)
    gloss.add_color_stop_rgba(0, 1, 1, 1, 0.10)
    gloss.add_color_stop_rgba(1, 1, 1, 1, 0.02)
    ctx.rectangle(0, 0, BOX_W, BOX_H / 2)
    ctx.set_source(gloss)
    ctx.fill()
    ctx.set_line_width(1)
    ctx.set_source_rgba(0.05, 0.12, 0.30, 0.8)
    ctx.move_to(0.5, BOX_H)
    ctx.line_to(0.5, 0.5)
    ctx.line_to(BOX_W, 0.5)
    ctx.stroke()
    ctx.set_source_rgba(0.85, 0.92, 1.0, 0.6)
    ctx.move_to(BOX_W - 0.5, 1)
    ctx.line_to(BOX_W - 0.5, BOX_H - 0.5)
    ctx.line_to(1, BOX_H - 0.5)
    ctx.stroke()
    if selected:
        ctx.set_line_width(2)
        ctx.rectangle(1, 1, BOX_W - 2, BOX_H - 2)
        ctx.set_source_rgb(*FRAME_YELLOW)
        ctx.stroke()
    # Inside the frame, wherever the text may go.
    for row in surface_pixels(surface, 2, 2, BOX_W - 4, BOX_H - 4):
        for pixel in row:
            if contrast_with_white(pixel) < MIN_TEXT_CONTRAST:
                sys.exit("white text on the value box reads at %.2f:1 on %r" % (contrast_with_white(pixel), pixel))
    return surface


def contrast_with_white(pixel):
    """The contrast ratio of white over an 8-bit sRGB colour (1 to 21)."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in pixel)
    return 1.05 / (0.2126 * r + 0.7152 * g + 0.0722 * b + 0.05)


def cell(selected):
    surface, ctx = new_surface(28, 13)
    ctx.set_source(vertical_gradient(0, 13, CELL_TOP, CELL_BOTTOM))
    ctx.paint()
    ctx.set_line_width(1)
    ctx.set_source_rgba(0, 0, 0.05, 0.8)
    ctx.move_to(0.5, 13)
    ctx.line_to(0.5, 0.5)
    ctx.line_to(28, 0.5)
    ctx.stroke()
    ctx.set_source_rgba(*EDGE_LIGHT, 0.35)
    ctx.move_to(27.5, 1)
    ctx.line_to(27.5, 12.5)
    ctx.line_to(1, 12.5)
    ctx.stroke()
    if selected:
        ctx.rectangle(0.5, 0.5, 27, 12)
        ctx.set_source_rgb(*FRAME_YELLOW)
        ctx.stroke()
    return surface


def about():
    w, h = 150, 246
    surface, ctx = new_surface(w, h)
    ctx.set_source(vertical_gradient(0, h, (0.13, 0.23, 0.47), (0.06, 0.11, 0.26)))
    ctx.paint()
    ctx.set_line_width(2)
    ctx.rectangle(1, 1, w - 2, h - 2)
    ctx.set_source_rgba(*EDGE_LIGHT, 0.9)
    ctx.stroke()
    ctx.set_line_width(1)
    ctx.rectangle(3.5, 3.5, w - 7, h - 7)
    ctx.set_source_rgba(0, 0, 0.05, 0.8)
    ctx.stroke()
    draw_emblem(ctx, w / 2, 32, 20)
    draw_logo(ctx, w / 2 + 2, 80, 24)
    text(ctx, "STEP ECHO", w / 2, 106, 8.5, LABEL_DIM, "centre", spacing=2.2)
    text(ctx, "Version 1.0", w / 2, 119, 10, LABEL, "centre")
    lines = [
        "A tempo-driven step echo.",
        "A sound that reaches the",
        "DYNASENS level is caught",
        "and replayed on sixteen",
        "steps, each with its own",
        "volume and pan, then",
        "repeated by the echo",
        "with its FEEDBACK.",
    ]
    y = 135
    for line in lines:
        text(ctx, line, w / 2, y, 9, LABEL, "centre", bold=False)
        y += 11
    text(ctx, "VST 1.0 plug-in effect", w / 2, 226, 8.5, LABEL_DIM, "centre", bold=False)
    text(ctx, "Click to close", w / 2, 239, 8, LABEL_DIM, "centre")
    return surface


# ---- Keyed pictures ---------------------------------------------------------------------------
def keyed(width, height, draw, key, beneath):
    """Draws a shape on transparency and gives it an exact key surround.

    A pixel at least half covered becomes the shape blended over `beneath`, the
    colour it will lie on; any other pixel is exactly the key."""
    surface, ctx = new_surface(width, height, alpha=True)
    draw(ctx)
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            b, g, r, a = data[y * stride + 4 * x:y * stride + 4 * x + 4]
            if a < 128:
                row.append(key)
                continue
            # Cairo keeps premultiplied colour: composite over what lies beneath.
            rest = 255 - a
            row.append(tuple(min(255, round(c + rest * u / 255)) for c, u in zip((r, g, b), beneath)))
        pixels.append(row)
    for row in pixels:
        for p in row:
            if p != key and max(abs(a - b) for a, b in zip(p, key)) < 48:
                sys.exit("a keyed picture has a pixel too near its key: %r" % (p,))
    return pixels


def lens(lit):
    def draw(ctx):
        rounded_rect(ctx, 0.5, 0.5, 27, 16, 5.5)
        ctx.set_source_rgb(0.05, 0.03, 0.05)
        ctx.fill()
        bezel = cairo.LinearGradient(0, 0, 28, 17)
        bezel.add_color_stop_rgb(0, 0.62, 0.60, 0.66)
        bezel.add_color_stop_rgb(1, 0.16, 0.15, 0.20)
        rounded_rect(ctx, 1.2, 1.2, 25.6, 14.6, 4.8)
        ctx.set_source(bezel)
        ctx.fill()
        if lit:
            body = cairo.RadialGradient(11, 6, 1, 14, 9, 15)
            body.add_color_stop_rgb(0, 1.0, 0.62, 0.50)
            body.add_color_stop_rgb(0.4, 1.0, 0.16, 0.10)
            body.add_color_stop_rgb(1, 0.72, 0.02, 0.02)
        else:
            body = cairo.RadialGradient(11, 6, 1, 14, 9, 15)
            body.add_color_stop_rgb(0, 0.46, 0.10, 0.10)
            body.add_color_stop_rgb(0.5, 0.30, 0.04, 0.05)
            body.add_color_stop_rgb(1, 0.17, 0.01, 0.02)
        rounded_rect(ctx, 2.6, 2.6, 22.8, 11.8, 3.8)
        ctx.set_source(body)
        ctx.fill()
        # The glint of the light from the upper left on the lens.
        glint = cairo.LinearGradient(0, 3, 0, 8.5)
        glint.add_color_stop_rgba(0, 1, 1, 1, 0.75 if lit else 0.35)
        glint.add_color_stop_rgba(1, 1, 1, 1, 0.0)
        rounded_rect(ctx, 4.5, 3.3, 15, 4.6, 2.3)
        ctx.set_source(glint)
        ctx.fill()
    return keyed(28, 17, draw, YELLOW_KEY, tuple(round(c * 255) for c in RECESS))


def slider_handle():
    cx, half = SLOT_CENTRE - 0.5, HANDLE_HALF_WIDTH

    def draw(ctx):
        ctx.save()
        ctx.translate(cx + 0.5, 6.5)
        ctx.scale(half, 6.0)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgb(0.18, 0.01, 0.02)
        ctx.fill()
        ctx.save()
        ctx.translate(cx + 0.5, 6.5)
        ctx.scale(half - 1.0, 5.1)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        body = cairo.LinearGradient(0, 1, 0, 12)
        body.add_color_stop_rgb(0, 1.0, 0.52, 0.45)
        body.add_color_stop_rgb(0.45, 0.88, 0.12, 0.10)
        body.add_color_stop_rgb(1, 0.48, 0.03, 0.03)
        ctx.set_source(body)
        ctx.fill()
        # Ribs to grip on either side, and the bright line that marks the value.
        ctx.set_line_width(1)
        for rx in (cx - 8, cx - 6, cx + 6, cx + 8):
            ctx.move_to(rx, 3.5)
            ctx.line_to(rx, 9.5)
            ctx.set_source_rgba(0.25, 0.0, 0.0, 0.85)
            ctx.stroke()
            ctx.move_to(rx + 1, 3.5)
            ctx.line_to(rx + 1, 9.5)
            ctx.set_source_rgba(1.0, 0.7, 0.65, 0.55)
            ctx.stroke()
        ctx.move_to(cx - 3.5, 6.5)
        ctx.line_to(cx + 4.5, 6.5)
        ctx.set_line_width(1.4)
        ctx.set_source_rgb(1.0, 0.93, 0.85)
        ctx.stroke()
    pixels = keyed(53, 13, draw, YELLOW_KEY, tuple(round(c * 255) for c in COLUMN_FILL))
    covered = {x for row in pixels for x, p in enumerate(row) if p != YELLOW_KEY}
    for label in (label for _, label in COLUMNS.values()):
        touched = label_columns(label)
        if touched & covered:
            sys.exit("the slider handle would cover the label %s in pixel columns %s"
                     % (label, sorted(touched & covered)))
    return pixels


def knob_light():
    def draw(ctx):
        # A dark rim keeps the light readable on the bright and the dark side of the cap alike.
        ctx.arc(4, 4, 3.95, 0, 2 * math.pi)
        ctx.set_source_rgb(0.30, 0.02, 0.08)
        ctx.fill()
        glow = cairo.RadialGradient(3.4, 3.3, 0.2, 4, 4, 3.1)
        glow.add_color_stop_rgb(0, 1.0, 1.0, 1.0)
        glow.add_color_stop_rgb(0.45, 1.0, 0.62, 0.78)
        glow.add_color_stop_rgb(1, 1.0, 0.30, 0.52)
        ctx.arc(4, 4, 3.1, 0, 2 * math.pi)
        ctx.set_source(glow)
        ctx.fill()
    return keyed(8, 8, draw, BLACK_KEY, (int(0.85 * 255), int(0.14 * 255), int(0.12 * 255)))


# ---- Output -----------------------------------------------------------------------------------
def surface_pixels(surface, x=0, y=0, w=None, h=None):
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    w = w if w is not None else surface.get_width()
    h = h if h is not None else surface.get_height()
    rows = []
    for row in range(y, y + h):
        line = []
        for column in range(x, x + w):
            b, g, r = data[row * stride + 4 * column:row * stride + 4 * column + 3]
            line.append((r, g, b))
        rows.append(line)
    return rows


def write_bmp(name, rows):
    """A 24-bit uncompressed BMP, rows bottom-up, each padded to four bytes."""
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        body += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    path = os.path.join(HERE, name)
    with open(path + ".partial", "wb") as f:
        f.write(header + info + body)
    os.replace(path + ".partial", path)


def face_with(draw):
    surface, ctx = new_surface(WIDTH, HEIGHT)
    draw_background(ctx)
    draw(ctx)
    return surface


def main():
    cx, cy = knob_centre()
    for lx, ly in light_path():
        if math.hypot(lx - cx, ly - cy) + 4 > 35.5:
            sys.exit("the knob light would leave the knob's cap")

    background, _ = new_surface(WIDTH, HEIGHT)
    draw_background(cairo.Context(background))
    write_bmp("background.bmp", surface_pixels(background))

    files = {106: "column_tempo.bmp", 117: "column_sample_time.bmp", 112: "column_feedback.bmp",
             113: "column_sensitivity.bmp"}
    for bitmap_id, (x, label) in COLUMNS.items():
        face = face_with(lambda ctx, x=x, label=label: draw_column(ctx, x, label))
        write_bmp(files[bitmap_id], surface_pixels(face, x, COLUMN_TOP, COLUMN_W, COLUMN_H))

    knob = face_with(draw_knob)
    write_bmp("knob.bmp", surface_pixels(knob, KNOB_X, KNOB_Y, KNOB_W, KNOB_H))

    write_bmp("box.bmp", surface_pixels(box(False)))
    write_bmp("box_selected.bmp", surface_pixels(box(True)))
    write_bmp("cell.bmp", surface_pixels(cell(False)))
    write_bmp("cell_selected.bmp", surface_pixels(cell(True)))
    write_bmp("step_on.bmp", lens(True))
    write_bmp("step_off.bmp", lens(False))
    write_bmp("slider_handle.bmp", slider_handle())
    write_bmp("knob_light.bmp", knob_light())
    write_bmp("about.bmp", surface_pixels(about()))


if __name__ == "__main__":
    main()
