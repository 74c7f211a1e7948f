#!/usr/bin/env python3
"""Writes the SVG sources of Pelmoria's artwork.

Every picture of the plug-in is described here as plain SVG: the two faces
of the blender (front and back), its lids, the knobs and their bases, the
buttons and the band-fader bars.  The script writes one SVG per PNG into the
folder given on the command line (default: ./svg next to this file);
render.sh turns them into the PNGs in resources/images/.

Drawing coordinates
-------------------
The two blender faces are drawn in *panel coordinates*: a 624 x 697 view box
that is stretched onto the 774 x 871 (front) and 780 x 871 (back) pixel
canvas.  The editor draws the pictures back into a 624 x 697 panel, so
everything below can be placed directly at the positions the controls take
on screen.  The upper half of each face is painted over the controls and the
liquid, the lower half under them: the jar must stay see-through where the
liquid is, and the control deck of the motor base must stay calm.

Everything is deterministic: the wood grain uses fixed random seeds.
"""

import math
import os
import random
import re
import sys

# --------------------------------------------------------------------------
# Image table: file name -> (width, height) in pixels.
# --------------------------------------------------------------------------
SIZES = {
    "blender_back": (780, 871),
    "blender_front": (774, 871),
    "eq_dark": (19, 130),
    "eq_light": (19, 130),
    "front_big_btn_clicked": (151, 43),
    "front_big_btn_regular": (151, 43),
    "large_knob": (196, 196),
    "large_knob_base": (231, 230),
    "lid_back": (613, 82),
    "lid_front": (613, 82),
    "small_knob_00": (47, 47),
    "small_knob_01": (48, 47),
    "small_knob_02": (47, 47),
    "small_knob_03": (47, 47),
    "small_knob_base_01": (66, 64),
    "small_knob_base_02": (66, 64),
    "turbo_off": (75, 32),
    "turbo_on": (75, 32),
    "wooden_btn_clicked": (84, 30),
    "wooden_btn_regular": (92, 33),
}

PANEL_W, PANEL_H = 624, 697

# --------------------------------------------------------------------------
# Palette
# --------------------------------------------------------------------------
IVORY = "#f3e7c9"
DECK_TOP = "#261d17"
DECK_BOTTOM = "#16110d"

ACCENT = {
    "turbo": "#e5472b",   # small_knob_00, turbo drive
    "lows": "#e79a3c",    # small_knob_01, amber
    "mids": "#86b552",    # small_knob_02, green
    "highs": "#4f9fdc",   # small_knob_03, blue
}

# Chrome for horizontal bands (gradient runs top -> bottom).
CHROME_V = [(0, "#fbfcfd"), (0.18, "#dbe0e4"), (0.42, "#959da4"),
            (0.55, "#6b737a"), (0.63, "#c3c9ce"), (0.84, "#eef1f3"),
            (1, "#7a828a")]
# Chrome for upright, round parts (gradient runs left -> right).
CHROME_H = [(0, "#666e75"), (0.07, "#b9c0c6"), (0.19, "#f8fafb"),
            (0.31, "#aab1b7"), (0.52, "#7b838a"), (0.72, "#dde2e6"),
            (0.88, "#98a0a7"), (1, "#596168")]
# Walnut body shading (left -> right, a gently rounded front).
WALNUT_H = [(0, "#26150b"), (0.07, "#43281a"), (0.25, "#663e23"),
            (0.5, "#724629"), (0.76, "#5c371f"), (0.93, "#3c2314"),
            (1, "#22130a")]
WALNUT_V = [(0, "#8a5833"), (0.45, "#6a4024"), (1, "#442816")]


def n(v):
    """Compact number formatting for SVG attributes."""
    s = f"{v:.2f}"
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{n(x)},{n(y)}" for x, y in points)


class Doc:
    """A tiny SVG builder: collects <defs> and body elements."""

    def __init__(self, width, height, view=None):
        self.width, self.height = width, height
        self.view = view or (0, 0, width, height)
        self.defs = []
        self.body = []
        self._ids = 0

    def uid(self, prefix):
        self._ids += 1
        return f"{prefix}{self._ids}"

    def add(self, element):
        self.body.append(element)

    # -- paint servers -----------------------------------------------------
    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, user=False, opacity=None):
        gid = self.uid("lg")
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        self.defs.append(
            f'<linearGradient id="{gid}" x1="{n(x1)}" y1="{n(y1)}" '
            f'x2="{n(x2)}" y2="{n(y2)}"{units}>' + _stops(stops, opacity) +
            "</linearGradient>")
        return f"url(#{gid})"

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None,
               user=False, opacity=None):
        gid = self.uid("rg")
        units = ' gradientUnits="userSpaceOnUse"' if user else ""
        focus = ""
        if fx is not None:
            focus = f' fx="{n(fx)}" fy="{n(fy)}"'
        self.defs.append(
            f'<radialGradient id="{gid}" cx="{n(cx)}" cy="{n(cy)}" '
            f'r="{n(r)}"{focus}{units}>' + _stops(stops, opacity) +
            "</radialGradient>")
        return f"url(#{gid})"

    def clip(self, shape):
        cid = self.uid("cp")
        self.defs.append(f'<clipPath id="{cid}">{shape}</clipPath>')
        return f"url(#{cid})"

    def blur(self, std):
        fid = self.uid("bl")
        self.defs.append(
            f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{n(std)}"/></filter>')
        return f"url(#{fid})"

    def fibre(self, seed, freq=(0.004, 0.12), strength=1.8, offset=0.78,
              colour=(0.1, 0.05, 0.02)):
        """Filter that turns any filled shape into fine wood fibres."""
        fid = self.uid("fb")
        r, g, b = colour
        self.defs.append(
            f'<filter id="{fid}" x="0" y="0" width="1" height="1">'
            f'<feTurbulence type="fractalNoise" baseFrequency="{n(freq[0])} '
            f'{n(freq[1])}" numOctaves="3" seed="{seed}"/>'
            f'<feColorMatrix type="matrix" values="0 0 0 0 {n(r)}  '
            f'0 0 0 0 {n(g)}  0 0 0 0 {n(b)}  {n(strength)} 0 0 0 '
            f'{n(-offset)}"/>'
            '<feComposite in2="SourceGraphic" operator="in"/></filter>')
        return f"url(#{fid})"

    def svg(self):
        vx, vy, vw, vh = self.view
        return (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" '
            f'height="{self.height}" viewBox="{n(vx)} {n(vy)} {n(vw)} {n(vh)}" '
            'preserveAspectRatio="none">\n'
            "<defs>\n" + "\n".join(self.defs) + "\n</defs>\n" +
            "\n".join(self.body) + "\n</svg>\n")


def _stops(stops, opacity=None):
    out = []
    for stop in stops:
        if len(stop) == 3:
            off, col, op = stop
        else:
            off, col = stop
            op = 1.0 if opacity is None else opacity
        extra = "" if op >= 1.0 else f' stop-opacity="{n(op)}"'
        out.append(f'<stop offset="{n(off)}" stop-color="{col}"{extra}/>')
    return "".join(out)


def rrect(x, y, w, h, r, **attrs):
    return f'<rect x="{n(x)}" y="{n(y)}" width="{n(w)}" height="{n(h)}" ' \
           f'rx="{n(r)}"{_attrs(attrs)}/>'


def circle(cx, cy, r, **attrs):
    return f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}"{_attrs(attrs)}/>'


def ellipse(cx, cy, rx, ry, **attrs):
    return f'<ellipse cx="{n(cx)}" cy="{n(cy)}" rx="{n(rx)}" ry="{n(ry)}"' \
           f'{_attrs(attrs)}/>'


def path(d, **attrs):
    return f'<path d="{d}"{_attrs(attrs)}/>'


def line(x1, y1, x2, y2, **attrs):
    return f'<line x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}"' \
           f'{_attrs(attrs)}/>'


def polygon(points, **attrs):
    return f'<polygon points="{pts(points)}"{_attrs(attrs)}/>'


def group(children, **attrs):
    return f"<g{_attrs(attrs)}>" + "".join(children) + "</g>"


def _attrs(attrs):
    out = []
    for key, val in attrs.items():
        if val is None:
            continue
        key = key.rstrip("_").replace("_", "-")
        if isinstance(val, float):
            val = n(val)
        out.append(f' {key}="{val}"')
    return "".join(out)


def rounded_poly(points, r):
    """Closed path through the points with corners rounded by r."""
    m = len(points)
    d = []
    for i in range(m):
        p0 = points[i - 1]
        p1 = points[i]
        p2 = points[(i + 1) % m]
        v1 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l1 = math.hypot(*v1)
        l2 = math.hypot(*v2)
        rr = min(r, l1 / 2, l2 / 2)
        a = (p1[0] + v1[0] / l1 * rr, p1[1] + v1[1] / l1 * rr)
        b = (p1[0] + v2[0] / l2 * rr, p1[1] + v2[1] / l2 * rr)
        d.append(("M" if i == 0 else "L") + f"{n(a[0])},{n(a[1])}")
        d.append(f"Q{n(p1[0])},{n(p1[1])} {n(b[0])},{n(b[1])}")
    d.append("Z")
    return "".join(d)


def polar(cx, cy, r, deg):
    """Point at angle deg, measured clockwise from twelve o'clock."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


# --------------------------------------------------------------------------
# Wood grain
# --------------------------------------------------------------------------
def grain(x0, y0, x1, y1, count, seed, dark="#1e1008", light="#b07a48",
          vertical=False, amp=2.5, alpha=(0.05, 0.2), width=(0.5, 1.8),
          step=10.0, arches=(), light_share=0.3):
    """Gently wavy grain lines filling the box, as one string of paths.

    arches: (centre along the grain, apex across it, width, depth) of
    cathedral figures: lines starting below an apex bow up into nested arcs.
    """
    rnd = random.Random(seed)
    out = []
    if vertical:
        span0, span1, across0, across1 = y0, y1, x0, x1
    else:
        span0, span1, across0, across1 = x0, x1, y0, y1
    for k in range(count):
        base = across0 + (across1 - across0) * (k + rnd.random()) / count
        ph1, ph2 = rnd.random() * 6.28, rnd.random() * 6.28
        f1 = rnd.uniform(0.006, 0.02)
        f2 = rnd.uniform(0.03, 0.06)
        a1 = amp * rnd.uniform(0.4, 1.2)
        a2 = amp * rnd.uniform(0.05, 0.3)
        coords = []
        t = span0 - step
        while t <= span1 + step:
            off = a1 * math.sin(t * f1 + ph1) + a2 * math.sin(t * f2 + ph2)
            for (ac, aa, aw, ad) in arches:
                d = base - aa
                if 0 < d < ad:
                    u = d / ad
                    off -= 0.8 * d * (1 - u * u) * math.exp(
                        -((t - ac) / (aw * (0.2 + u))) ** 2)
            coords.append((base + off, t) if vertical else (t, base + off))
            t += step
        d = "M" + " L".join(f"{n(px)},{n(py)}" for px, py in coords)
        col = light if rnd.random() < light_share else dark
        op = rnd.uniform(*alpha)
        w = rnd.uniform(*width)
        out.append(path(d, fill="none", stroke=col, stroke_width=n(w),
                        stroke_opacity=n(op), stroke_linecap="round"))
    return "".join(out)


def grain_parallel(cx, cy, radius, count, seed, angle=0.0, **kw):
    """Grain lines across a disc (for knob tops), rotated by angle."""
    g = grain(cx - radius, cy - radius, cx + radius, cy + radius, count, seed,
              step=max(2.0, radius / 8), **kw)
    return f'<g transform="rotate({n(angle)} {n(cx)} {n(cy)})">{g}</g>'


# --------------------------------------------------------------------------
# Blender faces
# --------------------------------------------------------------------------
JAR_GEOMETRY_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                              "source", "analysis", "visualizer", "JarGeometry.h")


def read_jar_geometry(path=JAR_GEOMETRY_H):
    """The jar's numbers as the plug-in has them: every
    `inline constexpr int|float name = number;` line of JarGeometry.h."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pattern = r"inline constexpr (int|float) (\w+) = (-?[0-9.]+)f?;"
    return {name: int(value) if kind == "int" else float(value)
            for kind, name, value in re.findall(pattern, text)}


# Liquid area of the visualiser, in panel coordinates: the visualiser is
# JAR["width"] x JAR["height"] at (x, JAR["top"]); its jar is the trapezoid of
# its inner area, JAR["taper"] narrower on each side at the bottom.
JAR = read_jar_geometry()
LIQ_TOP = JAR["top"] + JAR["inset"] * JAR["height"]          # 20.4
LIQ_BOTTOM = LIQ_TOP + JAR["span"] * JAR["height"]            # 279.6
LIQ_SLOPE = JAR["taper"] / (LIQ_BOTTOM - LIQ_TOP)  # inward step per pixel of height

FACES = {
    # cx: jar centre, side: -1 handle on the left, +1 on the right,
    # cb: centre of the motor base.
    "front": dict(vis_x=JAR["frontX"], side=-1, cb=332),
    "back": dict(vis_x=JAR["backX"], side=+1, cb=298),
}


class Jar:
    def __init__(self, vis_x):
        self.x0 = vis_x + JAR["inset"] * JAR["width"]
        self.x1 = self.x0 + JAR["span"] * JAR["width"]
        self.cx = (self.x0 + self.x1) / 2

    def xl(self, y):
        return self.x0 + LIQ_SLOPE * (y - LIQ_TOP)

    def xr(self, y):
        return self.x1 - LIQ_SLOPE * (y - LIQ_TOP)


WALL_OUT = 9.0   # glass wall reaches this far outside the liquid edge
WALL_IN = 6.0    # ... and this far inside it


def draw_lid(doc, x0, x1, top, body_h, rim_h, cap_w, cap_h, view, seed=7):
    """Walnut lid with a chrome rim and a filler cap.

    x0..x1: width of the lid body; top: top edge of the filler cap.
    view "front" shows an ivory index dot on the cap, "back" the hinge.
    """
    cx = (x0 + x1) / 2
    body_top = top + cap_h * 0.75
    body_bottom = body_top + body_h
    rim_top = body_bottom - rim_h * 0.45
    rim_bottom = rim_top + rim_h
    out = []
    # body
    body = rounded_poly([(x0 + 6, body_top), (x1 - 6, body_top),
                         (x1, body_bottom), (x0, body_bottom)], body_h * 0.35)
    out.append(path(body, fill=doc.linear(WALNUT_V)))
    clip = doc.clip(path(body))
    out.append(group([grain(x0, body_top, x1, body_bottom, 9, seed, amp=1.2,
                            alpha=(0.08, 0.26), width=(0.4, 1.1), step=6,
                            arches=[(cx + (x1 - x0) * 0.22, body_top + 2,
                                     (x1 - x0) * 0.08, body_h)])],
                     clip_path=clip))
    out.append(path(body, fill=doc.linear([(0, "#000000", 0.0),
                                           (0.75, "#000000", 0.0),
                                           (1, "#000000", 0.35)]),
                    stroke="#1a0e07", stroke_width="0.9",
                    stroke_opacity="0.8"))
    out.append(path(f"M{n(x0 + 10)},{n(body_top + 1.2)} L{n(x1 - 10)},"
                    f"{n(body_top + 1.2)}", stroke="#f6d9b2",
                    stroke_opacity="0.35", stroke_width="1.2",
                    stroke_linecap="round"))
    # chrome rim
    out.append(rrect(x0 - 5, rim_top, x1 - x0 + 10, rim_h, rim_h * 0.35,
                     fill=doc.linear(CHROME_V), stroke="#30363b",
                     stroke_width="0.8"))
    out.append(line(x0 - 3, rim_bottom + 0.6, x1 + 3, rim_bottom + 0.6,
                    stroke="#0a0a0a", stroke_opacity="0.55",
                    stroke_width="1.2"))
    if view == "back":
        # hinge: two knuckles and the pin on the rim
        kw, kh = rim_h * 2.2, rim_h * 0.9
        ky = rim_top + (rim_h - kh) / 2
        out.append(line(cx - kw * 1.3, ky + kh / 2, cx + kw * 1.3,
                        ky + kh / 2, stroke="#3a4147",
                        stroke_width=n(kh * 0.3), stroke_linecap="round"))
        for sgn in (-1, 1):
            out.append(rrect(cx + sgn * kw * 0.65 - kw / 2, ky, kw, kh,
                             kh / 2, fill=doc.linear(CHROME_V),
                             stroke="#262b30", stroke_width="0.8"))
    # filler cap: ribbed chrome collar with a walnut top
    cap = rounded_poly([(cx - cap_w / 2 + 3, top), (cx + cap_w / 2 - 3, top),
                        (cx + cap_w / 2, body_top + 3),
                        (cx - cap_w / 2, body_top + 3)], cap_h * 0.3)
    out.append(path(cap, fill=doc.linear(CHROME_H, 0, 0, 1, 0),
                    stroke="#2d3338", stroke_width="0.8"))
    ribs = []
    k = cx - cap_w / 2 + 8
    while k < cx + cap_w / 2 - 6:
        ribs.append(line(k, top + cap_h * 0.42, k, body_top + 2,
                         stroke="#3a4147", stroke_opacity="0.35",
                         stroke_width="1"))
        k += 7
    out.append(group(ribs))
    top_h = cap_h * 0.36
    out.append(rrect(cx - cap_w / 2 + 2, top, cap_w - 4, top_h, top_h * 0.45,
                     fill=doc.linear(WALNUT_V), stroke="#1a0e07",
                     stroke_width="0.8"))
    out.append(line(cx - cap_w / 2 + 6, top + 1.2, cx + cap_w / 2 - 6,
                    top + 1.2, stroke="#f6d9b2", stroke_opacity="0.45",
                    stroke_width="1", stroke_linecap="round"))
    if view == "front":
        out.append(circle(cx, top + top_h + (body_top + 3 - top - top_h) / 2,
                          max(1.6, cap_h * 0.13), fill=IVORY,
                          stroke="#2d3338", stroke_width="0.6"))
    return out


def draw_face(face):
    cfg = FACES[face]
    w, h = SIZES["blender_" + face]
    doc = Doc(w, h, (0, 0, PANEL_W, PANEL_H))
    jar = Jar(cfg["vis_x"])
    side, cb, cx = cfg["side"], cfg["cb"], jar.cx
    seed = 11 if face == "front" else 23

    # ---------------- motor base (lower half, under the controls) --------
    base_top, base_bottom = 346.0, 684.0
    hw_top, hw_bottom = 270.0, 282.0
    body = rounded_poly([(cb - hw_top, base_top), (cb + hw_top, base_top),
                         (cb + hw_bottom, base_bottom),
                         (cb - hw_bottom, base_bottom)], 14)
    # soft floor shadow
    doc.add(ellipse(cb, 692, hw_bottom + 6, 7, fill="#000000",
                    fill_opacity="0.55", filter=doc.blur(4)))
    doc.add(path(body, fill=doc.linear(WALNUT_H, 0, 0, 1, 0)))
    body_clip = doc.clip(path(body))
    if face == "front":
        arches = [(cb + 165, 364, 70, 120), (cb - 200, 392, 55, 90),
                  (cb + 20, 640, 90, 80)]
    else:
        arches = [(cb - 150, 360, 75, 120), (cb + 210, 396, 55, 90),
                  (cb - 40, 640, 90, 80)]
    doc.add(group([
        rrect(cb - hw_bottom, base_top, 2 * hw_bottom, base_bottom - base_top,
              0, fill="#ffffff", filter=doc.fibre(seed)),
        grain(cb - hw_bottom, base_top - 20, cb + hw_bottom, base_bottom, 64,
              seed, amp=2.5, alpha=(0.06, 0.26), width=(0.5, 1.9), step=6,
              arches=arches, light_share=0.2)], clip_path=body_clip))
    # light from above, shade towards the floor, shadow under the top plate
    doc.add(path(body, fill=doc.linear([(0, "#000000", 0.45),
                                        (0.05, "#000000", 0.0),
                                        (0.6, "#000000", 0.0),
                                        (1, "#000000", 0.35)])))
    doc.add(path(body, fill="none", stroke="#140a04", stroke_width="1.2",
                 stroke_opacity="0.9"))
    if face == "front":
        draw_front_trim(doc, cb)
        deck = (78, 440, 508, 234)
        wells = [(84, 499, 136, 120), (500, 517, 80, 122)]
    else:
        draw_back_trim(doc, cb)
        deck = (44, 444, 512, 204)
        wells = [(54, 553, 208, 86), (416, 553, 134, 68)]
    draw_deck(doc, deck, wells)
    if face == "back":
        draw_fader_bay(doc)

    # chrome foot band and feet
    doc.add(rrect(cb - 226 - 24, 688, 48, 8, 3, fill="#0d0b0a"))
    doc.add(rrect(cb + 226 - 24, 688, 48, 8, 3, fill="#0d0b0a"))
    doc.add(rrect(cb - hw_bottom - 4, 677, 2 * hw_bottom + 8, 14, 5,
                  fill=doc.linear(CHROME_V), stroke="#2a2f34",
                  stroke_width="0.8"))
    # chrome top plate
    doc.add(rrect(cb - hw_top - 6, 346, 2 * hw_top + 12, 8, 3,
                  fill="#000000", fill_opacity="0.35", filter=doc.blur(2.5)))
    doc.add(rrect(cb - hw_top - 6, 333, 2 * hw_top + 12, 16, 5,
                  fill=doc.linear(CHROME_V), stroke="#2a2f34",
                  stroke_width="0.8"))

    # ---------------- jar coupler (chrome collar) ------------------------
    col_top, col_bottom = 294.0, 335.0
    collar = rounded_poly([(cx - 198, col_top), (cx + 198, col_top),
                           (cx + 208, col_bottom), (cx - 208, col_bottom)], 7)
    doc.add(path(collar, fill=doc.linear(CHROME_H, 0, 0, 1, 0),
                 stroke="#262b30", stroke_width="0.9"))
    ribs = []
    x = cx - 186
    while x <= cx + 186.5:
        ribs.append(line(x, col_top + 9, x * 1.0 + (x - cx) * 0.03,
                         col_bottom - 5, stroke="#20262b",
                         stroke_opacity="0.28", stroke_width="1.4"))
        ribs.append(line(x + 2, col_top + 9, x + 2 + (x - cx) * 0.03,
                         col_bottom - 5, stroke="#ffffff",
                         stroke_opacity="0.35", stroke_width="0.8"))
        x += 11
    doc.add(group(ribs))
    doc.add(rrect(cx - 200, col_top - 1, 400, 8, 3,
                  fill=doc.linear(CHROME_V), stroke="#262b30",
                  stroke_width="0.7"))
    doc.add(path(collar, fill=doc.linear([(0, "#000000", 0.0),
                                          (0.7, "#000000", 0.0),
                                          (1, "#000000", 0.3)])))

    # ---------------- glass jar (upper half, over the liquid) ------------
    y_top, y_bot = 30.0, 300.0
    wall_bottom = 286.0
    outer = [(jar.xl(y_top) - WALL_OUT, y_top),
             (jar.xr(y_top) + WALL_OUT, y_top),
             (jar.xr(wall_bottom) + WALL_OUT, wall_bottom),
             (jar.xr(y_bot) + WALL_OUT - 10, y_bot),
             (jar.xl(y_bot) - WALL_OUT + 10, y_bot),
             (jar.xl(wall_bottom) - WALL_OUT, wall_bottom)]

    # handle behind the glass: brackets first
    draw_handle(doc, jar, side)

    # thick glass bottom with the blades seen through it
    gb_top = 271.0
    bottom_shape = rounded_poly(
        [(jar.xl(gb_top) - WALL_OUT, gb_top), (jar.xr(gb_top) + WALL_OUT, gb_top),
         (jar.xr(wall_bottom) + WALL_OUT, wall_bottom),
         (jar.xr(y_bot) + WALL_OUT - 10, y_bot),
         (jar.xl(y_bot) - WALL_OUT + 10, y_bot),
         (jar.xl(wall_bottom) - WALL_OUT, wall_bottom)], 6)
    doc.add(path(bottom_shape, fill=doc.linear(
        [(0, "#e6f2f6", 0.05), (0.3, "#e4f1f5", 0.4),
         (0.6, "#d3e5eb", 0.55), (1, "#b3c6cd", 0.75)])))
    draw_blades(doc, cx, 285)
    doc.add(line(jar.xl(LIQ_BOTTOM) + 2, LIQ_BOTTOM + 0.5,
                 jar.xr(LIQ_BOTTOM) - 2, LIQ_BOTTOM + 0.5,
                 stroke="#ffffff", stroke_opacity="0.55",
                 stroke_width="1.2"))

    # walls
    for sgn in (-1, 1):
        draw_wall(doc, jar, sgn, y_top, wall_bottom, y_bot)

    # outline of the whole jar
    doc.add(path(rounded_poly(outer, 6), fill="none", stroke="#0c1417",
                 stroke_opacity="0.75", stroke_width="1.3"))

    # faint sheen inside the glass (kept nearly transparent over the liquid)
    draw_sheen(doc, jar, -1, 20, 9, 0.12)
    draw_sheen(doc, jar, -1, 36, 3, 0.08)
    draw_sheen(doc, jar, 1, 22, 5, 0.06)
    # measuring marks, on the side away from the handle
    draw_marks(doc, jar, -side)

    # handle grip over the brackets (outside the glass)
    draw_grip(doc, jar, side, seed)

    # lid
    lid_x0 = jar.xl(24) - 16
    lid_x1 = jar.xr(24) + 16
    for el in draw_lid(doc, lid_x0, lid_x1, top=1.0, body_h=24, rim_h=13,
                       cap_w=84, cap_h=14, view=face, seed=seed + 1):
        doc.add(el)
    return doc


def draw_front_trim(doc, cb):
    """Front of the motor base above the control deck: badge and pinstripes."""
    by = 394.0
    # pinstripes
    for sgn in (-1, 1):
        x_in = cb + sgn * 66
        x_out = cb + sgn * 262
        doc.add(line(x_in, by - 5, x_out, by - 5, stroke="#0b0603",
                     stroke_opacity="0.5", stroke_width="3"))
        doc.add(line(x_in, by - 6, x_out, by - 6,
                     stroke=doc.linear(CHROME_V, 0, by - 8, 0, by - 4,
                                       user=True),
                     stroke_width="2.4"))
        doc.add(line(x_in, by + 5, x_out, by + 5, stroke="#0b0603",
                     stroke_opacity="0.5", stroke_width="3"))
        doc.add(line(x_in, by + 4, x_out, by + 4,
                     stroke=doc.linear(CHROME_V, 0, by + 2, 0, by + 6,
                                       user=True),
                     stroke_width="2.4"))
    # badge
    doc.add(ellipse(cb, by + 2.5, 62, 25, fill="#000000", fill_opacity="0.5",
                    filter=doc.blur(2.5)))
    doc.add(ellipse(cb, by, 62, 24, fill=doc.linear(CHROME_V),
                    stroke="#262b30", stroke_width="0.8"))
    doc.add(ellipse(cb, by, 55, 18, fill=doc.radial(
        [(0, "#3a2416"), (1, "#120a06")], cy=0.35, r=0.8),
        stroke="#0a0605", stroke_width="1"))
    # whirl emblem: three blades around a hub, plus speed lines
    emb = []
    for k in range(3):
        ang = k * 120
        p0 = polar(cb, by, 3, ang)
        p1 = polar(cb, by, 13, ang + 20)
        c1 = polar(cb, by, 14, ang - 25)
        p2 = polar(cb, by, 6, ang + 70)
        emb.append(path(f"M{n(p0[0])},{n(p0[1])} Q{n(c1[0])},{n(c1[1])} "
                        f"{n(p1[0])},{n(p1[1])} Q{n(cb)},{n(by)} "
                        f"{n(p2[0])},{n(p2[1])} Z",
                        fill=doc.linear(CHROME_V, 0, by - 14, 0, by + 14,
                                        user=True)))
    emb.append(circle(cb, by, 3.2, fill="#e8ecef", stroke="#2b3035",
                      stroke_width="0.7"))
    for sgn in (-1, 1):
        for k, (ln, dy) in enumerate([(30, -6), (36, 0), (30, 6)]):
            x0 = cb + sgn * 20
            emb.append(line(x0, by + dy, x0 + sgn * ln * (1 - 0.15 * abs(k - 1)),
                            by + dy, stroke="#d9dee2", stroke_width="1.6",
                            stroke_linecap="round", stroke_opacity="0.85"))
    doc.add(group(emb))
    doc.add(path(f"M{n(cb - 48)},{n(by - 13)} Q{n(cb)},{n(by - 21)} "
                 f"{n(cb + 48)},{n(by - 13)}", fill="none", stroke="#ffffff",
                 stroke_opacity="0.25", stroke_width="1.5"))


def draw_back_trim(doc, cb):
    """Back of the motor base: vent grille, rating plate and power inlet."""
    # vent grille
    gx0, gx1, gy0, gy1 = cb - 112, cb + 112, 364.0, 424.0
    doc.add(rrect(gx0, gy0 + 2, gx1 - gx0, gy1 - gy0, 9, fill="#000000",
                  fill_opacity="0.45", filter=doc.blur(2.5)))
    doc.add(rrect(gx0, gy0, gx1 - gx0, gy1 - gy0, 9,
                  fill=doc.linear(CHROME_V), stroke="#262b30",
                  stroke_width="0.8"))
    doc.add(rrect(gx0 + 5, gy0 + 5, gx1 - gx0 - 10, gy1 - gy0 - 10, 6,
                  fill="#120c08"))
    for k in range(6):
        y = gy0 + 10 + k * 8
        doc.add(rrect(gx0 + 12, y, gx1 - gx0 - 24, 4.2, 2.1,
                      fill=doc.linear([(0, "#3d4349"), (0.5, "#c9ced3"),
                                       (1, "#6b737a")])))
    # rating plate (left blank, brushed chrome with four screws)
    px0, py0 = cb + 140, 368.0
    doc.add(rrect(px0, py0, 96, 52, 4, fill=doc.linear(
        [(0, "#e8ecef"), (0.5, "#b3bac0"), (1, "#d4d9dd")], 0, 0, 1, 1),
        stroke="#2a2f34", stroke_width="0.8"))
    for k in range(4):
        doc.add(line(px0 + 14, py0 + 15 + k * 7, px0 + 82 - (k % 2) * 18,
                     py0 + 15 + k * 7, stroke="#5d656c",
                     stroke_opacity="0.55", stroke_width="1.6",
                     stroke_linecap="round"))
    for sx, sy in ((px0 + 6, py0 + 6), (px0 + 90, py0 + 6),
                   (px0 + 6, py0 + 46), (px0 + 90, py0 + 46)):
        doc.add(circle(sx, sy, 2.4, fill="#8b9399", stroke="#3a4147",
                       stroke_width="0.6"))
        doc.add(line(sx - 1.6, sy, sx + 1.6, sy, stroke="#2d3338",
                     stroke_width="0.7"))
    # power inlet
    ix0, iy0 = cb - 236, 370.0
    doc.add(rrect(ix0, iy0, 70, 48, 8, fill=doc.linear(CHROME_V),
                  stroke="#262b30", stroke_width="0.8"))
    doc.add(rrect(ix0 + 7, iy0 + 7, 56, 34, 12, fill="#0d0907",
                  stroke="#000000", stroke_width="1"))
    for sx in (ix0 + 24, ix0 + 46):
        doc.add(ellipse(sx, iy0 + 24, 7, 9, fill="#1f1a17",
                        stroke="#3b332d", stroke_width="0.8"))
        doc.add(circle(sx, iy0 + 24, 2.2, fill="#b9bfc4"))


def draw_deck(doc, deck, wells):
    x, y, w, h = deck
    doc.add(rrect(x - 1, y + 2, w + 2, h, 18, fill="#000000",
                  fill_opacity="0.5", filter=doc.blur(3)))
    doc.add(rrect(x, y, w, h, 18, fill=doc.linear(CHROME_V),
                  stroke="#22272b", stroke_width="0.9"))
    doc.add(rrect(x + 3.5, y + 3.5, w - 7, h - 7, 15,
                  fill=doc.linear([(0, DECK_TOP), (1, DECK_BOTTOM)])))
    inner = doc.clip(rrect(x + 3.5, y + 3.5, w - 7, h - 7, 15))
    doc.add(group([
        rrect(x, y, w, 14, 0, fill=doc.linear([(0, "#000000", 0.55),
                                               (1, "#000000", 0.0)])),
        rrect(x, y + 3.5, 10, h, 0, fill=doc.linear(
            [(0, "#000000", 0.35), (1, "#000000", 0.0)], 0, 0, 1, 0)),
        rrect(x + w - 10, y + 3.5, 10, h, 0, fill=doc.linear(
            [(0, "#000000", 0.0), (1, "#000000", 0.35)], 0, 0, 1, 0)),
    ], clip_path=inner))
    doc.add(line(x + 18, y + h - 4.6, x + w - 18, y + h - 4.6,
                 stroke="#ffffff", stroke_opacity="0.07", stroke_width="1"))
    for wx, wy, ww, wh in wells:
        doc.add(rrect(wx, wy, ww, wh, 10, fill="#000000",
                      fill_opacity="0.22"))
        doc.add(rrect(wx + 0.5, wy + 0.5, ww - 1, wh - 1, 9.5, fill="none",
                      stroke="#000000", stroke_opacity="0.35",
                      stroke_width="1"))
        doc.add(path(f"M{n(wx + 10)},{n(wy + wh + 0.6)} "
                     f"L{n(wx + ww - 10)},{n(wy + wh + 0.6)}",
                     stroke="#ffffff", stroke_opacity="0.07",
                     stroke_width="1"))


def draw_fader_bay(doc):
    """Recessed bay behind the 24 band faders, with one slot per fader."""
    bx, by, bw, bh = 55, 450, 477, 106
    doc.add(rrect(bx, by, bw, bh, 9, fill="#0c0907"))
    doc.add(rrect(bx + 0.5, by + 0.5, bw - 1, bh - 1, 8.5, fill="none",
                  stroke="#000000", stroke_opacity="0.6", stroke_width="1"))
    bay = doc.clip(rrect(bx, by, bw, bh, 9))
    doc.add(group([rrect(bx, by, bw, 10, 0, fill=doc.linear(
        [(0, "#000000", 0.6), (1, "#000000", 0.0)]))], clip_path=bay))
    doc.add(line(bx + 10, by + bh + 0.6, bx + bw - 10, by + bh + 0.6,
                 stroke="#ffffff", stroke_opacity="0.09", stroke_width="1"))
    slot_fill = doc.linear([(0, "#040303"), (0.5, "#0a0807"), (1, "#040303")],
                           0, 0, 1, 0)
    for i in range(24):
        x = 65 + 19 * i
        doc.add(rrect(x - 0.5, 456.5, 18, 83, 2.5, fill=slot_fill,
                      stroke="#3a2d24", stroke_opacity="0.55",
                      stroke_width="0.8"))
    # level ticks at +16, +8, 0, -8, -16 dB on both sides of the bank
    for k in range(5):
        y = 457 + 82 * k / 4
        major = k % 2 == 0
        ln = 5 if major else 3
        for x0, sgn in ((63, -1), (519 + 3, 1)):
            doc.add(line(x0, y, x0 + sgn * ln, y, stroke="#c8ced3",
                         stroke_opacity="0.5" if major else "0.3",
                         stroke_width="1"))


def draw_wall(doc, jar, sgn, y_top, wall_bottom, y_bot):
    """One glass side wall; sgn -1 left, +1 right."""
    edge = jar.xl if sgn < 0 else jar.xr
    out_x = lambda y: edge(y) + sgn * WALL_OUT
    in_x = lambda y: edge(y) - sgn * WALL_IN
    poly = [(out_x(y_top), y_top), (in_x(y_top), y_top),
            (in_x(wall_bottom - 14), wall_bottom - 14),
            (in_x(wall_bottom - 14) - sgn * 4, wall_bottom),
            (out_x(y_bot) - sgn * 10, y_bot),
            (out_x(wall_bottom), wall_bottom)]
    # gradient across the wall, its isolines parallel to the wall: it runs
    # along the inward normal (-sgn, -slope) from the outer edge
    ym = (y_top + wall_bottom) / 2
    ln = math.hypot(1.0, LIQ_SLOPE)
    nx, ny = -sgn / ln, -LIQ_SLOPE / ln
    width = WALL_OUT + WALL_IN
    p0 = (out_x(ym), ym)
    p1 = (p0[0] + nx * width, p0[1] + ny * width)
    bright = 1.0 if sgn < 0 else 0.8
    stops = [(0, "#dfeef3", 0.55 * bright), (0.12, "#ffffff", 0.85 * bright),
             (0.26, "#cfe3ea", 0.55 * bright), (0.6, "#bcd5de", 0.38 * bright),
             (0.85, "#e8f4f8", 0.16), (1, "#ffffff", 0.04)]
    doc.add(polygon(poly, fill=doc.linear(stops, p0[0], p0[1], p1[0], p1[1],
                                          user=True)))
    # bright edge highlight and a fine inner line
    doc.add(line(out_x(y_top + 4) - sgn * 2.6, y_top + 4,
                 out_x(wall_bottom - 6) - sgn * 2.6, wall_bottom - 6,
                 stroke="#ffffff", stroke_opacity=n(0.9 * bright),
                 stroke_width="1.3", stroke_linecap="round"))
    doc.add(line(in_x(y_top + 6), y_top + 6, in_x(wall_bottom - 16),
                 wall_bottom - 16, stroke="#ffffff", stroke_opacity="0.22",
                 stroke_width="0.8"))


def draw_sheen(doc, jar, sgn, offset, width, alpha):
    """A faint vertical reflection inside the glass, parallel to a wall."""
    edge = jar.xl if sgn < 0 else jar.xr
    y0, y1 = 52.0, 262.0
    d = -sgn  # inward direction
    poly = [(edge(y0) + d * offset, y0), (edge(y0) + d * (offset + width), y0),
            (edge(y1) + d * (offset + width), y1), (edge(y1) + d * offset, y1)]
    fill = doc.linear([(0, "#ffffff", 0.0), (0.25, "#ffffff", alpha),
                       (0.7, "#ffffff", alpha * 0.6), (1, "#ffffff", 0.0)],
                      0, y0, 0, y1, user=True)
    doc.add(polygon(poly, fill=fill))


def draw_marks(doc, jar, sgn):
    """Measuring marks on the glass, next to wall sgn."""
    edge = jar.xl if sgn < 0 else jar.xr
    d = -sgn
    for k in range(8):
        y = 76 + k * 26
        major = k % 2 == 0
        ln = 15 if major else 8
        x0 = edge(y) + d * (WALL_IN + 2)
        doc.add(line(x0, y + 1, x0 + d * ln, y + 1, stroke="#000000",
                     stroke_opacity="0.12", stroke_width="1.3"))
        doc.add(line(x0, y, x0 + d * ln, y, stroke="#ffffff",
                     stroke_opacity="0.32" if major else "0.22",
                     stroke_width="1.3", stroke_linecap="round"))


def draw_blades(doc, cx, cy):
    """Blade assembly seen through the thick glass bottom."""
    g = []
    # (direction, tip length, tip rise): two long blades bent up, two short
    # ones bent down
    for dx, length, rise in ((-1, 84, -9), (1, 84, -7), (-1, 58, 5),
                             (1, 58, 6)):
        tip = (cx + dx * length, cy + rise)
        top = (cx + dx * length * 0.5, cy - 4 + rise * 0.45)
        bot = (cx + dx * length * 0.55, cy + 3.5 + rise * 0.45)
        steel = doc.linear([(0, "#fdfefe"), (0.45, "#b8c0c6"),
                            (1, "#4f5860")], 0, cy - 8, 0, cy + 8, user=True)
        g.append(path(f"M{n(cx)},{n(cy - 3)} Q{n(top[0])},{n(top[1])} "
                      f"{n(tip[0])},{n(tip[1])} Q{n(bot[0])},{n(bot[1])} "
                      f"{n(cx)},{n(cy + 3)} Z", fill=steel, stroke="#2c3338",
                      stroke_width="0.8", stroke_linejoin="round"))
    g.append(ellipse(cx, cy + 2, 19, 7, fill=doc.linear(CHROME_V),
                     stroke="#23292e", stroke_width="0.8"))
    g.append(ellipse(cx, cy - 0.5, 7, 3.2, fill="#f4f6f7", stroke="#3b4248",
                     stroke_width="0.7"))
    doc.add(group(g, opacity="0.92"))


def _handle_geom(jar, side):
    gx = jar.cx + side * 275
    brackets = [(60.0, 84.0), (226.0, 250.0)]
    return gx, brackets


def draw_handle(doc, jar, side):
    """Chrome brackets of the handle; they run under the glass edge."""
    gx, brackets = _handle_geom(jar, side)
    edge = jar.xl if side < 0 else jar.xr
    for (y0, y1) in brackets:
        ym = (y0 + y1) / 2
        wall = edge(ym) + side * (WALL_OUT - 3)
        xa, xb = sorted((gx, wall))
        doc.add(rrect(xa, y0 + 2.5, xb - xa, y1 - y0, (y1 - y0) / 2,
                      fill="#000000", fill_opacity="0.35",
                      filter=doc.blur(2)))
        doc.add(rrect(xa, y0, xb - xa, y1 - y0, (y1 - y0) / 2.4,
                      fill=doc.linear(CHROME_V), stroke="#262b30",
                      stroke_width="0.8"))
        # mounting plate on the glass, outside the liquid
        mx = edge(ym) + side * (WALL_OUT + 1.5)
        doc.add(rrect(mx - 5, y0 - 7, 10, y1 - y0 + 14, 4,
                      fill=doc.linear(CHROME_H, 0, 0, 1, 0),
                      stroke="#262b30", stroke_width="0.8"))


def draw_grip(doc, jar, side, seed):
    gx, brackets = _handle_geom(jar, side)
    y0, y1 = 50.0, 260.0
    gw = 28.0
    doc.add(rrect(gx - gw / 2 + 2, y0 + 3, gw, y1 - y0, gw / 2,
                  fill="#000000", fill_opacity="0.4", filter=doc.blur(2.5)))
    grip = rrect(gx - gw / 2, y0, gw, y1 - y0, gw / 2)
    doc.add(rrect(gx - gw / 2, y0, gw, y1 - y0, gw / 2,
                  fill=doc.linear(WALNUT_H, 0, 0, 1, 0)))
    clip = doc.clip(grip)
    doc.add(group([grain(gx - gw / 2, y0, gx + gw / 2, y1, 7, seed + 5,
                         vertical=True, amp=1.5, alpha=(0.08, 0.25),
                         width=(0.4, 1.2), step=8)], clip_path=clip))
    # finger grooves
    for k in range(4):
        y = 112 + k * 30
        doc.add(path(f"M{n(gx - gw / 2 + 2)},{n(y)} Q{n(gx)},{n(y + 4)} "
                     f"{n(gx + gw / 2 - 2)},{n(y)}", fill="none",
                     stroke="#1a0d05", stroke_opacity="0.45",
                     stroke_width="1.6"))
        doc.add(path(f"M{n(gx - gw / 2 + 2)},{n(y + 1.6)} Q{n(gx)},"
                     f"{n(y + 5.6)} {n(gx + gw / 2 - 2)},{n(y + 1.6)}",
                     fill="none", stroke="#e8b482", stroke_opacity="0.18",
                     stroke_width="1"))
    doc.add(rrect(gx - gw / 2, y0, gw, y1 - y0, gw / 2, fill="none",
                  stroke="#140a04", stroke_width="1", stroke_opacity="0.9"))
    doc.add(line(gx - gw / 2 + 6, y0 + 18, gx - gw / 2 + 6, y1 - 18,
                 stroke="#f1c596", stroke_opacity="0.3", stroke_width="2",
                 stroke_linecap="round"))
    # chrome end caps
    for yc in (y0 + 5, y1 - 13):
        doc.add(rrect(gx - gw / 2 - 1.5, yc, gw + 3, 8, 3,
                      fill=doc.linear(CHROME_H, 0, 0, 1, 0),
                      stroke="#262b30", stroke_width="0.7"))


# --------------------------------------------------------------------------
# Lids (stand-alone pictures of the lid, front and back views)
# --------------------------------------------------------------------------
def draw_lid_image(face):
    w, h = SIZES["lid_" + face]
    doc = Doc(w, h)
    for el in draw_lid(doc, 36, w - 36, top=4.0, body_h=46, rim_h=24,
                       cap_w=150, cap_h=30, view=face,
                       seed=40 if face == "front" else 41):
        doc.add(el)
    return doc


# --------------------------------------------------------------------------
# Knobs
# --------------------------------------------------------------------------
def chrome_concentric(doc, r_in, r_out):
    """Radial chrome whose rings stay put while the knob turns."""
    f = r_in / r_out
    return doc.radial([(0, "#9aa2a9"), (f, "#5b636a"),
                       (f + (1 - f) * 0.25, "#eef1f3"),
                       (f + (1 - f) * 0.55, "#b3bac0"),
                       (f + (1 - f) * 0.8, "#e6eaed"),
                       (1, "#4c545a")])


def knurl(cx, cy, r0, r1, count, dark_w, light_w):
    out = []
    for k in range(count):
        a = 360.0 * k / count
        p0 = polar(cx, cy, r0, a)
        p1 = polar(cx, cy, r1, a)
        out.append(line(p0[0], p0[1], p1[0], p1[1], stroke="#22282c",
                        stroke_opacity="0.55", stroke_width=n(dark_w)))
        a2 = a + 360.0 / count / 2
        p0 = polar(cx, cy, r0, a2)
        p1 = polar(cx, cy, r1, a2)
        out.append(line(p0[0], p0[1], p1[0], p1[1], stroke="#ffffff",
                        stroke_opacity="0.45", stroke_width=n(light_w)))
    return group(out)


def draw_large_knob():
    w, h = SIZES["large_knob"]
    doc = Doc(w, h)
    c = w / 2
    doc.add(circle(c, c, 85, fill="#000000", fill_opacity="0.55",
                   filter=doc.blur(2.2)))
    # chrome skirt with knurling
    doc.add(circle(c, c, 84, fill=chrome_concentric(doc, 74, 84)))
    doc.add(knurl(c, c, 76.5, 83.5, 90, 1.3, 0.8))
    doc.add(circle(c, c, 84, fill="none", stroke="#1b1f22",
                   stroke_width="1.2"))
    doc.add(circle(c, c, 75, fill="#1a100a"))
    # walnut top
    doc.add(circle(c, c, 73.5, fill=doc.radial(
        [(0, "#86532f"), (0.6, "#6d4226"), (0.92, "#4d2d18"),
         (1, "#2e1a0d")])))
    top_clip = doc.clip(circle(c, c, 73.5))
    doc.add(group([grain_parallel(c, c, 74, 16, 5, angle=0, amp=2.0,
                                  alpha=(0.1, 0.3), width=(0.5, 1.6))],
                  clip_path=top_clip))
    doc.add(circle(c, c, 72.5, fill="none", stroke="#f0c79a",
                   stroke_opacity="0.16", stroke_width="1.5"))
    # pointer: ivory inlay in a dark groove, and a notch on the skirt
    doc.add(line(c, c - 28, c, c - 71, stroke="#140b05",
                 stroke_width="11", stroke_linecap="round"))
    doc.add(line(c, c - 30, c, c - 69, stroke=IVORY, stroke_width="6.5",
                 stroke_linecap="round"))
    doc.add(line(c - 1.2, c - 31, c - 1.2, c - 68, stroke="#ffffff",
                 stroke_opacity="0.7", stroke_width="1.6",
                 stroke_linecap="round"))
    doc.add(polygon([(c - 4.5, c - 84.5), (c + 4.5, c - 84.5), (c, c - 76)],
                    fill=IVORY, stroke="#140b05", stroke_width="1"))
    # chrome centre cap
    doc.add(circle(c, c, 25, fill="#000000", fill_opacity="0.45",
                   filter=doc.blur(1.5)))
    doc.add(circle(c, c, 23, fill=doc.radial(
        [(0, "#ffffff"), (0.35, "#dfe4e8"), (0.7, "#8e969d"),
         (0.88, "#d3d8dc"), (1, "#5b636a")]), stroke="#23292d",
        stroke_width="1"))
    return doc


def base_ring(doc, cx, cy, r_well, r_out):
    """Fixed chrome bezel (lit from the top left) around a dark well."""
    doc.add(circle(cx, cy + 2, r_out + 1.5, fill="#000000",
                   fill_opacity="0.55", filter=doc.blur(r_out * 0.05 + 1)))
    doc.add(circle(cx, cy, r_out, fill=doc.linear(
        [(0, "#fbfcfd"), (0.45, "#c1c7cc"), (1, "#4f575e")], 0, 0, 0.7, 1),
        stroke="#1f2428", stroke_width="0.9"))
    doc.add(circle(cx, cy, r_out - (r_out - r_well) * 0.28, fill=doc.linear(
        [(0, "#8d959c"), (0.5, "#c9ced2"), (1, "#eef1f3")], 0, 0, 0.7, 1)))
    doc.add(circle(cx, cy, r_well, fill=doc.radial(
        [(0, "#1d1611"), (0.85, "#120d0a"), (1, "#050303")]),
        stroke="#000000", stroke_width="1"))


def ticks(doc, cx, cy, r0, r1, count, majors_every, width, colours=None,
          major_extra=0.0):
    out = []
    for k in range(count):
        a = -144 + 288.0 * k / (count - 1)
        major = k % majors_every == 0
        ra = r0 - (major_extra if major else 0)
        p0 = polar(cx, cy, ra, a)
        p1 = polar(cx, cy, r1, a)
        col = colours(k) if colours else "#2a2f33"
        out.append(line(p0[0], p0[1], p1[0], p1[1], stroke=col,
                        stroke_width=n(width * (1.4 if major else 1.0)),
                        stroke_linecap="round"))
    return group(out)


def draw_large_knob_base():
    w, h = SIZES["large_knob_base"]
    doc = Doc(w, h)
    cx, cy = w / 2, h / 2
    base_ring(doc, cx, cy, 88, 99)
    doc.add(ticks(doc, cx, cy, 92.5, 96.5, 25, 2, 1.3, major_extra=1.5))
    # zero mark
    p = polar(cx, cy, 94.5, 0)
    doc.add(circle(p[0], p[1], 1.8, fill="#a3412a"))
    doc.add(circle(cx, cy, 86.5, fill="none", stroke="#000000",
                   stroke_opacity="0.6", stroke_width="2.5"))
    return doc


def draw_small_knob(name, accent):
    w, h = SIZES[name]
    doc = Doc(w, h)
    cx, cy = w / 2, h / 2
    doc.add(circle(cx, cy, 22.3, fill="#000000", fill_opacity="0.5",
                   filter=doc.blur(0.7)))
    doc.add(circle(cx, cy, 22, fill=chrome_concentric(doc, 17, 22)))
    doc.add(knurl(cx, cy, 19.2, 21.6, 36, 0.9, 0.6))
    doc.add(circle(cx, cy, 22, fill="none", stroke="#1b1f22",
                   stroke_width="0.7"))
    doc.add(circle(cx, cy, 18.4, fill=accent, stroke="#150c06",
                   stroke_width="0.7"))
    doc.add(circle(cx, cy, 16.4, fill=doc.radial(
        [(0, "#8a5631"), (0.7, "#6a4025"), (1, "#3e2413")])))
    clip = doc.clip(circle(cx, cy, 16.4))
    doc.add(group([grain_parallel(cx, cy, 17, 6, sum(map(ord, name)) % 97 + 3,
                                  amp=0.8, alpha=(0.12, 0.3),
                                  width=(0.3, 0.8))], clip_path=clip))
    # pointer
    doc.add(line(cx, cy - 4, cx, cy - 16.5, stroke="#140b05",
                 stroke_width="5.2", stroke_linecap="round"))
    doc.add(line(cx, cy - 5, cx, cy - 15.5, stroke=IVORY,
                 stroke_width="3", stroke_linecap="round"))
    # accent jewel
    doc.add(circle(cx, cy, 4.6, fill=accent, stroke="#150c06",
                   stroke_width="0.8"))
    doc.add(circle(cx, cy, 3.6, fill=doc.radial(
        [(0, "#ffffff", 0.7), (1, "#ffffff", 0.0)], cx=0.5, cy=0.5, r=0.5)))
    return doc


def draw_small_knob_base(name, count, majors_every, colour_fn):
    w, h = SIZES[name]
    doc = Doc(w, h)
    cx, cy = w / 2, h / 2
    base_ring(doc, cx, cy, 23.5, 30.5)
    doc.add(ticks(doc, cx, cy, 25.6, 28.8, count, majors_every, 1.1,
                  colours=colour_fn, major_extra=0.6))
    doc.add(circle(cx, cy, 22.8, fill="none", stroke="#000000",
                   stroke_opacity="0.6", stroke_width="1.4"))
    return doc


# --------------------------------------------------------------------------
# Buttons
# --------------------------------------------------------------------------
def draw_range_button(name, pressed):
    w, h = SIZES[name]
    doc = Doc(w, h)
    doc.add(rrect(1, 2, w - 2, h - 2.5, 9, fill="#000000",
                  fill_opacity="0.5", filter=doc.blur(1)))
    doc.add(rrect(1, 1, w - 2, h - 3, 9, fill=doc.linear(CHROME_V),
                  stroke="#1f2428", stroke_width="0.9"))
    ix, iy, iw, ih = 4.5, 4.5, w - 9, h - 10
    if pressed:
        fill = doc.linear([(0, "#d9b878"), (0.25, "#f7e6b9"),
                           (0.75, "#f2d99f"), (1, "#c99d56")])
        doc.add(rrect(ix, iy, iw, ih, 6.5, fill=fill, stroke="#5b4020",
                      stroke_width="0.9"))
        doc.add(rrect(ix, iy, iw, ih, 6.5, fill=doc.radial(
            [(0, "#fff6dc", 0.7), (1, "#fff6dc", 0.0)], r=0.6)))
        clip = doc.clip(rrect(ix, iy, iw, ih, 6.5))
        doc.add(group([rrect(ix, iy, iw, 5, 0, fill=doc.linear(
            [(0, "#3a2410", 0.55), (1, "#3a2410", 0.0)]))], clip_path=clip))
    else:
        fill = doc.linear([(0, "#4f3320"), (0.5, "#3a2415"), (1, "#24150c")])
        doc.add(rrect(ix, iy, iw, ih, 6.5, fill=fill, stroke="#0f0804",
                      stroke_width="0.9"))
        clip = doc.clip(rrect(ix, iy, iw, ih, 6.5))
        doc.add(group([grain(ix, iy, ix + iw, iy + ih, 5, 3, amp=0.8,
                             alpha=(0.08, 0.2), width=(0.4, 0.9), step=6)],
                      clip_path=clip))
        doc.add(line(ix + 7, iy + 1.4, ix + iw - 7, iy + 1.4,
                     stroke="#f3cfa3", stroke_opacity="0.35",
                     stroke_width="1", stroke_linecap="round"))
    return doc


def draw_wooden_button(name, pressed):
    w, h = SIZES[name]
    doc = Doc(w, h)
    r = h * 0.26
    doc.add(rrect(0.8, 1.4, w - 1.6, h - 2, r, fill="#000000",
                  fill_opacity="0.55", filter=doc.blur(0.9)))
    doc.add(rrect(0.8, 0.8, w - 1.6, h - 2.2, r, fill=doc.linear(CHROME_V),
                  stroke="#1f2428", stroke_width="0.8"))
    ix, iy, iw, ih = 3.2, 3.2, w - 6.4, h - 7
    ri = r - 2
    if pressed:
        fill = doc.linear([(0, "#2e1b0e"), (0.4, "#4a2d19"), (1, "#5a381f")])
    else:
        fill = doc.linear([(0, "#9a6538"), (0.45, "#7a4b29"),
                           (1, "#563319")])
    doc.add(rrect(ix, iy, iw, ih, ri, fill=fill, stroke="#140a04",
                  stroke_width="0.8"))
    clip = doc.clip(rrect(ix, iy, iw, ih, ri))
    extra = [grain(ix, iy, ix + iw, iy + ih, 6, 9, amp=0.9,
                   alpha=(0.1, 0.25), width=(0.4, 1.0), step=5)]
    if pressed:
        extra.append(rrect(ix, iy, iw, 6, 0, fill=doc.linear(
            [(0, "#000000", 0.6), (1, "#000000", 0.0)])))
    doc.add(group(extra, clip_path=clip))
    if not pressed:
        doc.add(line(ix + 5, iy + 1.3, ix + iw - 5, iy + 1.3,
                     stroke="#ffd9ad", stroke_opacity="0.45",
                     stroke_width="1", stroke_linecap="round"))
        doc.add(line(ix + 5, iy + ih - 1, ix + iw - 5, iy + ih - 1,
                     stroke="#000000", stroke_opacity="0.3",
                     stroke_width="1", stroke_linecap="round"))
    return doc


def draw_turbo(name, on):
    w, h = SIZES[name]
    doc = Doc(w, h)
    doc.add(rrect(0.8, 1.5, w - 1.6, h - 2.2, 10, fill="#000000",
                  fill_opacity="0.55", filter=doc.blur(1)))
    doc.add(rrect(0.8, 0.8, w - 1.6, h - 2.4, 10, fill=doc.linear(CHROME_V),
                  stroke="#1f2428", stroke_width="0.8"))
    lx, ly, lw, lh = 4.5, 4.3, w - 9, h - 10
    lens = rrect(lx, ly, lw, lh, 7)
    clip = doc.clip(lens)
    if on:
        doc.add(rrect(lx, ly, lw, lh, 7, fill=doc.radial(
            [(0, "#fff3b0"), (0.3, "#ffb03a"), (0.7, "#f0521e"),
             (1, "#a81c0c")], r=0.62), stroke="#5a0f05",
            stroke_width="0.9"))
        bolt_fill, bolt_stroke, bolt_op = "#fffbe8", "#ff7a1a", "1"
    else:
        doc.add(rrect(lx, ly, lw, lh, 7, fill=doc.linear(
            [(0, "#3c0f0a"), (0.5, "#2a0906"), (1, "#160403")]),
            stroke="#0a0202", stroke_width="0.9"))
        bolt_fill, bolt_stroke, bolt_op = "#5a1a12", "#120303", "0.9"
    # lightning bolt
    bx, by = w / 2, ly + lh / 2
    k = 1.0
    bolt = [(bx + 3.5 * k, by - 9.5 * k), (bx - 8 * k, by + 1.5 * k),
            (bx - 1 * k, by + 1.5 * k), (bx - 3.5 * k, by + 9.5 * k),
            (bx + 8 * k, by - 1.8 * k), (bx + 1 * k, by - 1.8 * k)]
    doc.add(polygon(bolt, fill=bolt_fill, stroke=bolt_stroke,
                    stroke_width="0.8", stroke_linejoin="round",
                    opacity=bolt_op))
    # glass reflection and (when lit) a warm halo on the chrome
    doc.add(group([rrect(lx, ly, lw, lh * 0.42, 7, fill=doc.linear(
        [(0, "#ffffff", 0.35 if on else 0.16), (1, "#ffffff", 0.0)]))],
        clip_path=clip))
    if on:
        doc.add(rrect(lx - 1, ly - 1, lw + 2, lh + 2, 8, fill="none",
                      stroke="#ff8a3a", stroke_opacity="0.55",
                      stroke_width="1.4"))
    return doc


# --------------------------------------------------------------------------
# Band fader bars
# --------------------------------------------------------------------------
def draw_eq_bar(name, light):
    w, h = SIZES[name]
    doc = Doc(w, h)
    if light:
        across = [(0, "#8e6436"), (0.25, "#d9b27a"), (0.5, "#f0d19e"),
                  (0.8, "#c99a60"), (1, "#86592d")]
        notch, hi = "#5a3b1c", "#fff1d6"
    else:
        across = [(0, "#3a1f0f"), (0.25, "#7a4a28"), (0.5, "#935a31"),
                  (0.8, "#6a3e21"), (1, "#321a0c")]
        notch, hi = "#1a0c05", "#e6b07c"
    doc.add(rrect(0.5, 0.5, w - 1, h - 1, 2.5,
                  fill=doc.linear(across, 0, 0, 1, 0)))
    clip = doc.clip(rrect(0.5, 0.5, w - 1, h - 1, 2.5))
    doc.add(group([grain(1, 0, w - 1, h, 4, 71 if light else 72,
                         vertical=True, amp=0.5,
                         alpha=(0.1, 0.25), width=(0.3, 0.7), step=8)],
                  clip_path=clip))
    # brighter towards the top, darker at the foot
    doc.add(rrect(0.5, 0.5, w - 1, h - 1, 2.5, fill=doc.linear(
        [(0, "#ffffff", 0.18), (0.5, "#ffffff", 0.0),
         (1, "#000000", 0.35)])))
    # segment notches, one every 13 px (ten segments)
    for k in range(1, 10):
        y = k * 13
        doc.add(line(1.5, y, w - 1.5, y, stroke=notch, stroke_opacity="0.55",
                     stroke_width="1"))
        doc.add(line(1.5, y + 1, w - 1.5, y + 1, stroke=hi,
                     stroke_opacity="0.22", stroke_width="0.8"))
    doc.add(line(3, 1.5, 3, h - 1.5, stroke=hi, stroke_opacity="0.3",
                 stroke_width="1"))
    doc.add(rrect(0.5, 0.5, w - 1, h - 1, 2.5, fill="none", stroke="#0d0703",
                  stroke_opacity="0.85", stroke_width="1"))
    return doc


# --------------------------------------------------------------------------
def build_all():
    docs = {
        "blender_front": draw_face("front"),
        "blender_back": draw_face("back"),
        "lid_front": draw_lid_image("front"),
        "lid_back": draw_lid_image("back"),
        "large_knob": draw_large_knob(),
        "large_knob_base": draw_large_knob_base(),
        "small_knob_00": draw_small_knob("small_knob_00", ACCENT["turbo"]),
        "small_knob_01": draw_small_knob("small_knob_01", ACCENT["lows"]),
        "small_knob_02": draw_small_knob("small_knob_02", ACCENT["mids"]),
        "small_knob_03": draw_small_knob("small_knob_03", ACCENT["highs"]),
        "small_knob_base_01": draw_small_knob_base(
            "small_knob_base_01", 12, 1,
            lambda k: "#c8422a" if k >= 9 else "#2a2f33"),
        "small_knob_base_02": draw_small_knob_base(
            "small_knob_base_02", 13, 3,
            lambda k: "#a3412a" if k == 6 else "#2a2f33"),
        "front_big_btn_regular": draw_range_button("front_big_btn_regular",
                                                   False),
        "front_big_btn_clicked": draw_range_button("front_big_btn_clicked",
                                                   True),
        "wooden_btn_regular": draw_wooden_button("wooden_btn_regular", False),
        "wooden_btn_clicked": draw_wooden_button("wooden_btn_clicked", True),
        "turbo_off": draw_turbo("turbo_off", False),
        "turbo_on": draw_turbo("turbo_on", True),
        "eq_dark": draw_eq_bar("eq_dark", False),
        "eq_light": draw_eq_bar("eq_light", True),
    }
    assert set(docs) == set(SIZES)
    return docs


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "svg")
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        if old.endswith(".svg") and old[:-4] not in SIZES:
            os.remove(os.path.join(out_dir, old))
    for name, doc in sorted(build_all().items()):
        with open(os.path.join(out_dir, name + ".svg"), "w",
                  encoding="utf-8") as fh:
            fh.write(doc.svg())


if __name__ == "__main__":
    main(sys.argv)
