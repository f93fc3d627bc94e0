#!/usr/bin/env python3
"""Draws the two built-in characters, Bramble (a hedgehog) and Tinker (a small
robot), and writes them as character files (bramble.vpc, tinker.vpc) beside
this script. Every picture is SVG built from a few shapes kept in the file's
shared definitions; frames pose those shapes (arms, eyes, brows, props) and
place them with layer offsets. Run it again after changing a drawing."""

import json
import math
import os

W = H = 128
MOUTHS = ["Closed", "Wide1", "Wide2", "Wide3", "Wide4", "Medium", "Narrow"]


def f1(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


class Sheet:
    """Collects the pictures of one character, each stored once."""

    def __init__(self, style):
        self.style = style
        self.images = {}
        self.by_svg = {}

    def image(self, svg):
        name = self.by_svg.get(svg)
        if name is None:
            name = "i%d" % len(self.images)
            self.images[name] = svg
            self.by_svg[svg] = name
        return name


class Pose:
    """What one frame shows."""

    def __init__(self, **kw):
        self.dx = 0
        self.dy = 0
        self.tilt = 0          # degrees, the whole figure about its feet
        self.scale = 1.0       # show and hide
        self.squash = 1.0      # vertical squash for hops
        self.eyes = "open"     # open half closed happy wide sad look_l look_r look_u look_d
        self.brows = "none"    # none raised sad frown confused
        self.armL = 10         # degrees out from hanging down
        self.armR = 10
        self.hold = None       # book pad magnifier wand
        self.mouth = "Closed"  # mouth drawn when the frame does not talk
        self.props = []        # (name, x, y) floating props, each its own layer
        self.feet = 0          # walking: -1, 0, 1
        self.glow = "#ffd54a"  # Tinker's antenna bulb
        self.__dict__.update(kw)

    def but(self, **kw):
        p = Pose(**self.__dict__)
        p.props = list(self.props)
        p.__dict__.update(kw)
        return p


def transform(p):
    t = []
    if p.dx or p.dy:
        t.append("translate(%s %s)" % (f1(p.dx), f1(p.dy)))
    if p.tilt:
        t.append("rotate(%s 64 118)" % f1(p.tilt))
    if p.scale != 1.0 or p.squash != 1.0:
        t.append("translate(64 120) scale(%s %s) translate(-64 -120)" % (
            f1(p.scale * (2 - p.squash) if p.squash != 1.0 else p.scale), f1(p.scale * p.squash)))
    return " ".join(t)


def group(p, inner):
    t = transform(p)
    return '<g transform="%s">%s</g>' % (t, inner) if t else "<g>%s</g>" % inner


# ----------------------------------------------------------------------------
# Shared pieces of both characters

def arc_eye(cx, cy, w, up=True, color="#2b1d14", sw=2.6):
    d = -1 if up else 1
    return '<path d="M%s %s Q%s %s %s %s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round"/>' % (
        f1(cx - w), f1(cy), f1(cx), f1(cy + d * w * 1.1), f1(cx + w), f1(cy), color, sw)


PROPS = {
    "question": '<g><path d="M-6 -8 Q-6 -16 0 -16 Q7 -16 7 -9 Q7 -4 1 -1 L1 4" fill="none" stroke="#3d6fd8" stroke-width="4" stroke-linecap="round"/><circle cx="1" cy="11" r="2.6" fill="#3d6fd8"/></g>',
    "exclaim": '<g><path d="M0 -16 L0 3" stroke="#e8412c" stroke-width="5" stroke-linecap="round"/><circle cx="0" cy="11" r="3" fill="#e8412c"/></g>',
    "bulb": '<g><circle r="10" fill="#fff3a0" opacity="0.55"/><path d="M-6 2 A7.5 7.5 0 1 1 6 2 L4 7 L-4 7 Z" fill="#ffe14d" stroke="#b88a00" stroke-width="1.4"/><rect x="-4" y="7" width="8" height="5" rx="1.5" fill="#9aa3ad"/><path d="M-13 -9 L-10 -7 M13 -9 L10 -7 M0 -17 L0 -13 M-15 1 L-11 1 M15 1 L11 1" stroke="#f2b900" stroke-width="2" stroke-linecap="round"/></g>',
    "star": '<path d="M0 -7 L2 -2 L7 -2 L3 1.5 L4.5 7 L0 3.8 L-4.5 7 L-3 1.5 L-7 -2 L-2 -2 Z" fill="#ffcc1f" stroke="#e09a00" stroke-width="1"/>',
    "sparkle": '<path d="M0 -6 Q1 -1 6 0 Q1 1 0 6 Q-1 1 -6 0 Q-1 -1 0 -6 Z" fill="#fff7b0" stroke="#f0c000" stroke-width="0.8"/>',
    "heart": '<path d="M0 5 C-8 -1 -6 -8 0 -4 C6 -8 8 -1 0 5 Z" fill="#ff6f91" stroke="#d63d66" stroke-width="1"/>',
    "confetti1": '<g><rect x="-2" y="-4" width="4" height="7" fill="#ff5e7e" transform="rotate(25)"/></g>',
    "confetti2": '<g><rect x="-2" y="-4" width="4" height="7" fill="#4fc3f7" transform="rotate(-30)"/></g>',
    "confetti3": '<g><rect x="-2" y="-4" width="4" height="7" fill="#9ccc65" transform="rotate(60)"/></g>',
    "drop": '<path d="M0 -6 Q5 1 0 5 Q-5 1 0 -6 Z" fill="#8fd3ff" stroke="#3a9bd8" stroke-width="1"/>',
    "z": '<path d="M-4 -4 L4 -4 L-4 4 L4 4" fill="none" stroke="#7d6fd1" stroke-width="2.2" stroke-linejoin="round" stroke-linecap="round"/>',
    "note": '<g><path d="M2 4 L2 -8 L8 -6" fill="none" stroke="#5a4bb0" stroke-width="2" stroke-linecap="round"/><ellipse cx="-1" cy="4.5" rx="3.5" ry="2.6" fill="#5a4bb0"/></g>',
    "dot": '<circle r="3" fill="#ffffff" stroke="#8b95a1" stroke-width="1.2"/>',
    "cloud": '<g fill="#ffffff" stroke="#8b95a1" stroke-width="1.4"><path d="M-14 4 Q-18 -4 -10 -6 Q-8 -14 1 -11 Q8 -16 13 -8 Q20 -6 16 3 Q14 8 6 6 Q0 10 -6 6 Q-13 9 -14 4 Z"/></g>',
    "wave1": '<path d="M0 -6 Q4 0 0 6" fill="none" stroke="#5aa9e6" stroke-width="2" stroke-linecap="round"/>',
    "wave2": '<g fill="none" stroke="#5aa9e6" stroke-width="2" stroke-linecap="round"><path d="M0 -6 Q4 0 0 6"/><path d="M5 -10 Q11 0 5 10"/></g>',
    "poof": '<g fill="#f4f1ea" stroke="#cfc7b8" stroke-width="1.2"><circle cx="-8" cy="2" r="7"/><circle cx="6" cy="0" r="8"/><circle cx="0" cy="-6" r="7"/></g>',
}


def gear(angle):
    teeth = []
    for i in range(8):
        a = math.radians(angle + i * 45)
        teeth.append('<rect x="-2.5" y="-11" width="5" height="5" rx="1" transform="rotate(%s)"/>' % f1(angle + i * 45))
    return '<g fill="#8d99a6" stroke="#5d6873" stroke-width="1">%s<circle r="8"/><circle r="3" fill="#eef2f5"/></g>' % "".join(teeth)


def prop_svg(name):
    if name.startswith("gear"):
        return gear(int(name[4:]))
    return PROPS[name]


# ----------------------------------------------------------------------------
# Bramble the hedgehog

BRAMBLE_DEFS = """
<radialGradient id="spines" cx="50%" cy="60%" r="60%"><stop offset="0" stop-color="#a0703f"/><stop offset="1" stop-color="#5e3b1c"/></radialGradient>
<radialGradient id="face" cx="45%" cy="40%" r="65%"><stop offset="0" stop-color="#fff1d8"/><stop offset="1" stop-color="#e9c99a"/></radialGradient>
<radialGradient id="nose" cx="35%" cy="30%" r="70%"><stop offset="0" stop-color="#6b4a36"/><stop offset="1" stop-color="#24150d"/></radialGradient>
<g id="b_spines"><path d="%s" fill="url(#spines)" stroke="#4a2e15" stroke-width="1.6" stroke-linejoin="round"/>
<path d="%s" fill="none" stroke="#c8945a" stroke-width="1.3" stroke-linecap="round" opacity="0.8"/></g>
<g id="b_body"><ellipse cx="64" cy="84" rx="33" ry="31" fill="url(#face)" stroke="#b88d5a" stroke-width="1.4"/>
<circle cx="41" cy="50" r="7.5" fill="#e9c99a" stroke="#b88d5a" stroke-width="1.3"/><circle cx="41" cy="50" r="4" fill="#f3a7a0"/>
<circle cx="87" cy="50" r="7.5" fill="#e9c99a" stroke="#b88d5a" stroke-width="1.3"/><circle cx="87" cy="50" r="4" fill="#f3a7a0"/>
<ellipse cx="64" cy="98" rx="20" ry="14" fill="#fff6e6" opacity="0.7"/>
<circle cx="45" cy="84" r="5.5" fill="#ff9d9d" opacity="0.45"/><circle cx="83" cy="84" r="5.5" fill="#ff9d9d" opacity="0.45"/>
<ellipse cx="64" cy="80" rx="7" ry="5.2" fill="url(#nose)"/><ellipse cx="62" cy="78.3" rx="2.2" ry="1.3" fill="#ffffff" opacity="0.7"/></g>
<g id="b_foot"><ellipse cx="0" cy="0" rx="9" ry="5" fill="#6a4423" stroke="#4a2e15" stroke-width="1.2"/></g>
<g id="b_arm"><path d="M-4 -2 L-3.5 14 Q0 19 3.5 14 L4 -2 Z" fill="#e3bd8a" stroke="#b88d5a" stroke-width="1.3" stroke-linejoin="round"/><circle cx="0" cy="16" r="5" fill="#d9ac74" stroke="#9c7245" stroke-width="1.2"/></g>
"""


def spine_paths():
    """A ring of spikes from low on the left over the top to low on the right;
    the face covers its inner part."""
    pts = []
    n = 19
    cx, cy = 64, 80
    a0, a1 = math.pi * 0.80, math.pi * 2.20
    for i in range(n * 2 + 1):
        a = a0 + (a1 - a0) * i / (n * 2)
        top = -math.sin(a)  # 1 at the top, negative below the middle
        outer = 44 + 8 * max(0.0, top) + 1.5 * math.sin(i * 1.7)
        r = outer if i % 2 else 34
        pts.append((cx + r * math.cos(a) * 1.05, cy + r * math.sin(a) * 0.98))
    d = "M%s %s " % (f1(cx), f1(cy + 20))
    d += " ".join("L%s %s" % (f1(x), f1(y)) for x, y in pts)
    d += " Z"
    hl = []
    for i in range(1, n * 2, 4):
        a = a0 + (a1 - a0) * i / (n * 2)
        x1, y1 = cx + 30 * math.cos(a) * 1.05, cy + 30 * math.sin(a)
        x2, y2 = cx + 41 * math.cos(a) * 1.05, cy + 41 * math.sin(a)
        hl.append("M%s %s L%s %s" % (f1(x1), f1(y1), f1(x2), f1(y2)))
    return d, " ".join(hl)


def bramble_eyes(kind):
    ink = "#2b1d14"
    L, R, y = 52, 76, 68
    if kind == "closed":
        return arc_eye(L, y, 5, False, ink) + arc_eye(R, y, 5, False, ink)
    if kind == "happy":
        return arc_eye(L, y + 1, 5, True, ink) + arc_eye(R, y + 1, 5, True, ink)
    if kind == "half":
        def half(cx):
            return ('<ellipse cx="%d" cy="%d" rx="4.6" ry="5.8" fill="%s"/>' % (cx, y, ink) +
                    '<path d="M%d %d L%d %d L%d %d L%d %d Z" fill="#f6dfba"/>' % (cx - 6, y - 8, cx + 6, y - 8, cx + 6, y, cx - 6, y) +
                    '<path d="M%d %d L%d %d" stroke="#9c7245" stroke-width="1.6" stroke-linecap="round"/>' % (cx - 5, y, cx + 5, y))
        return half(L) + half(R)
    ox, oy, ry, rx = 0, 0, 6, 4.8
    if kind == "wide":
        ry, rx = 7.5, 6
    look = {"look_l": (-2.2, 0), "look_r": (2.2, 0), "look_u": (0, -2.2), "look_d": (0, 2.2)}
    if kind in look:
        ox, oy = look[kind]
    out = ""
    for cx in (L, R):
        out += '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f1(cx + ox), f1(y + oy), f1(rx), f1(ry), ink)
        out += '<circle cx="%s" cy="%s" r="1.9" fill="#ffffff"/>' % (f1(cx + ox + 1.6), f1(y + oy - 2.2))
        out += '<circle cx="%s" cy="%s" r="0.9" fill="#ffffff" opacity="0.8"/>' % (f1(cx + ox - 1.5), f1(y + oy + 2.2))
    if kind == "sad":
        out += '<path d="M%d %d L%d %d" stroke="#f6dfba" stroke-width="0"/>' % (L, y, R, y)
    return out


def bramble_brows(kind):
    c = "#6a4423"
    L, R, y = 52, 76, 58
    shapes = {
        "none": None,
        "raised": ((-6, -3, 0, -6, 6, -3), (-6, -3, 0, -6, 6, -3)),
        "sad": ((-6, -4, 0, -2, 6, 1), (-6, 1, 0, -2, 6, -4)),
        "frown": ((-6, -2, 0, 0, 6, 2), (-6, 2, 0, 0, 6, -2)),
        "confused": ((-6, -5, 0, -7, 6, -5), (-6, 1, 0, 0, 6, 1)),
    }[kind]
    if not shapes:
        return ""
    out = ""
    for cx, s in ((L, shapes[0]), (R, shapes[1])):
        out += '<path d="M%s %s Q%s %s %s %s" fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % (
            f1(cx + s[0]), f1(y + s[1]), f1(cx + s[2]), f1(y + s[3]), f1(cx + s[4]), f1(y + s[5]), c)
    return out


def bramble_mouth(shape):
    cx, cy = 64, 90
    if shape == "Closed":
        return '<path d="M57 88 Q64 94 71 88" fill="none" stroke="#5b2a1a" stroke-width="2.2" stroke-linecap="round"/>'
    if shape == "Smile":
        return '<path d="M55 87 Q64 97 73 87" fill="none" stroke="#5b2a1a" stroke-width="2.4" stroke-linecap="round"/>'
    if shape == "Frown":
        return '<path d="M58 93 Q64 88 70 93" fill="none" stroke="#5b2a1a" stroke-width="2.2" stroke-linecap="round"/>'
    if shape == "O":
        return '<ellipse cx="64" cy="92" rx="4" ry="5" fill="#6d2418" stroke="#4a170e" stroke-width="1.2"/>'
    size = {"Wide1": (7, 2.6), "Wide2": (8, 4), "Wide3": (8.5, 5.5), "Wide4": (9, 7),
            "Medium": (6, 4.5), "Narrow": (3.6, 4.2)}[shape]
    rx, ry = size
    tongue = '<ellipse cx="64" cy="%s" rx="%s" ry="%s" fill="#f27c7c"/>' % (f1(cy + ry * 0.45), f1(rx * 0.55), f1(ry * 0.45)) if ry > 3 else ""
    return ('<g><ellipse cx="64" cy="%s" rx="%s" ry="%s" fill="#6d2418" stroke="#4a170e" stroke-width="1.2"/>%s</g>'
            % (f1(cy), f1(rx), f1(ry), tongue))


HELD = {
    "book": '<g transform="translate(64 104)"><path d="M-20 -9 Q-10 -13 0 -8 Q10 -13 20 -9 L20 7 Q10 3 0 8 Q-10 3 -20 7 Z" fill="#3f7fd0" stroke="#234f8a" stroke-width="1.3"/><path d="M-17 -8 Q-9 -11 -1 -6 L-1 6 Q-9 2 -17 5 Z" fill="#fffdf5"/><path d="M17 -8 Q9 -11 1 -6 L1 6 Q9 2 17 5 Z" fill="#fffdf5"/><path d="M-14 -4 L-4 -2 M-14 0 L-4 2 M4 -2 L14 -4 M4 2 L14 0" stroke="#9aa7b8" stroke-width="1"/></g>',
    "pad": '<g transform="translate(58 104) rotate(-8)"><rect x="-14" y="-10" width="28" height="20" rx="2" fill="#fffbe8" stroke="#b7a77a" stroke-width="1.3"/><path d="M-10 -4 L10 -4 M-10 1 L10 1 M-10 6 L4 6" stroke="#9fc3e8" stroke-width="1"/></g>',
    "pencil": '',
    "magnifier": '',
    "wand": '',
}


def held_in_hand(name, side, angle, shoulder):
    """A tool drawn at the end of an arm."""
    sx, sy = shoulder
    a = math.radians(angle if side == "L" else -angle)
    hx = sx - 16 * math.sin(a)
    hy = sy + 16 * math.cos(a)
    if name == "pencil":
        return '<g transform="translate(%s %s) rotate(%s)"><rect x="-2" y="-14" width="4" height="18" fill="#ffcf3a" stroke="#a27800" stroke-width="1"/><path d="M-2 4 L0 9 L2 4 Z" fill="#f2d3a6" stroke="#a27800" stroke-width="0.8"/><rect x="-2" y="-17" width="4" height="4" fill="#f28b9c"/></g>' % (f1(hx), f1(hy), f1(-30))
    if name == "magnifier":
        return '<g transform="translate(%s %s) rotate(%s)"><rect x="-2" y="-4" width="4" height="12" rx="1.5" fill="#7a4e2a"/><circle cx="0" cy="-12" r="9" fill="#cfeaff" fill-opacity="0.55" stroke="#5d6873" stroke-width="2.6"/><path d="M-4 -16 Q-1 -18 2 -17" stroke="#ffffff" stroke-width="1.5" fill="none"/></g>' % (f1(hx), f1(hy), f1(-20 if side == "R" else 20))
    if name == "wand":
        return '<g transform="translate(%s %s) rotate(%s)"><rect x="-1.6" y="-20" width="3.2" height="22" rx="1" fill="#3b2a4f"/><rect x="-1.6" y="-20" width="3.2" height="4" fill="#ffffff"/></g>' % (f1(hx), f1(hy), f1(-15))
    return ""


def bramble_figure(p):
    feetL = (52 - 2 * p.feet, 116 - (2 if p.feet > 0 else 0))
    feetR = (76 + 2 * p.feet, 116 - (2 if p.feet < 0 else 0))
    inner = '<use xlink:href="#b_foot" transform="translate(%s %s)"/>' % feetL
    inner += '<use xlink:href="#b_foot" transform="translate(%s %s)"/>' % feetR
    inner += '<use xlink:href="#b_spines"/><use xlink:href="#b_body"/>'
    inner += bramble_eyes(p.eyes) + bramble_brows(p.brows)
    if p.hold in ("book", "pad"):
        inner += HELD[p.hold]
    shoulders = {"L": (36, 90), "R": (92, 90)}
    for side, a in (("L", p.armL), ("R", p.armR)):
        sx, sy = shoulders[side]
        inner += '<use xlink:href="#b_arm" transform="translate(%d %d) rotate(%s)"/>' % (sx, sy, f1(a if side == "L" else -a))
    if p.hold in ("pencil", "magnifier", "wand"):
        side = "R"
        inner += held_in_hand(p.hold, side, p.armR, shoulders[side])
    return group(p, inner)


# ----------------------------------------------------------------------------
# Tinker the robot

TINKER_DEFS = """
<linearGradient id="metal" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#eef3f7"/><stop offset="1" stop-color="#aebdca"/></linearGradient>
<linearGradient id="teal" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#62c7c0"/><stop offset="1" stop-color="#2f8e8c"/></linearGradient>
<radialGradient id="screen" cx="40%" cy="30%" r="80%"><stop offset="0" stop-color="#27435c"/><stop offset="1" stop-color="#101d2b"/></radialGradient>
<radialGradient id="jet" cx="50%" cy="30%" r="60%"><stop offset="0" stop-color="#bff6ff" stop-opacity="0.9"/><stop offset="1" stop-color="#59d6ff" stop-opacity="0"/></radialGradient>
<g id="t_base"><ellipse cx="64" cy="121" rx="16" ry="5" fill="url(#jet)"/><path d="M50 106 L78 106 L74 116 L54 116 Z" fill="#50606e" stroke="#2f3a44" stroke-width="1.3" stroke-linejoin="round"/></g>
<g id="t_body"><rect x="42" y="72" width="44" height="38" rx="10" fill="url(#teal)" stroke="#1f5e5d" stroke-width="1.6"/>
<rect x="52" y="80" width="24" height="14" rx="3" fill="#1d3142" stroke="#16323a" stroke-width="1"/>
<circle cx="58" cy="87" r="2.4" fill="#ff6b6b"/><circle cx="64" cy="87" r="2.4" fill="#ffd54a"/><circle cx="70" cy="87" r="2.4" fill="#7be07b"/>
<path d="M50 100 L78 100" stroke="#1f5e5d" stroke-width="1.2" opacity="0.6"/>
<rect x="58" y="66" width="12" height="8" fill="#7f8f9c" stroke="#56646f" stroke-width="1"/></g>
<g id="t_head"><rect x="28" y="22" width="72" height="46" rx="14" fill="url(#metal)" stroke="#6c7c8a" stroke-width="1.8"/>
<circle cx="27" cy="45" r="6" fill="#c9d4dd" stroke="#6c7c8a" stroke-width="1.4"/><circle cx="101" cy="45" r="6" fill="#c9d4dd" stroke="#6c7c8a" stroke-width="1.4"/>
<rect x="35" y="28" width="58" height="34" rx="9" fill="url(#screen)" stroke="#4a5a68" stroke-width="1.2"/>
<path d="M40 33 Q52 30 62 31" stroke="#ffffff" stroke-width="1.6" opacity="0.25" fill="none" stroke-linecap="round"/>
<path d="M64 22 L64 15" stroke="#6c7c8a" stroke-width="2.4"/></g>
<g id="t_arm"><path d="M-3.5 -2 L-3.5 13 L3.5 13 L3.5 -2 Z" fill="#9fb0be" stroke="#5d6d7a" stroke-width="1.2"/><circle cx="0" cy="0" r="4" fill="#7f8f9c" stroke="#56646f" stroke-width="1"/>
<path d="M-5 13 Q-6 20 -2 21 L-1 17 L1 17 L2 21 Q6 20 5 13 Z" fill="#62c7c0" stroke="#1f5e5d" stroke-width="1.1" stroke-linejoin="round"/></g>
"""


def tinker_eyes(kind):
    glow = "#6ff3ff"
    L, R, y = 52, 76, 43
    if kind == "closed":
        return ('<path d="M%d %d L%d %d M%d %d L%d %d" stroke="%s" stroke-width="2.6" stroke-linecap="round"/>'
                % (L - 5, y + 1, L + 5, y + 1, R - 5, y + 1, R + 5, y + 1, glow))
    if kind == "happy":
        return arc_eye(L, y + 2, 5, True, glow, 3) + arc_eye(R, y + 2, 5, True, glow, 3)
    if kind == "half":
        return ('<rect x="%d" y="%d" width="10" height="4" rx="2" fill="%s"/><rect x="%d" y="%d" width="10" height="4" rx="2" fill="%s"/>'
                % (L - 5, y, glow, R - 5, y, glow))
    if kind == "sad":
        return ('<path d="M%d %d L%d %d L%d %d L%d %d Z" fill="%s"/><path d="M%d %d L%d %d L%d %d L%d %d Z" fill="%s"/>'
                % (L - 5, y - 2, L + 5, y - 5, L + 5, y + 4, L - 5, y + 4, glow,
                   R - 5, y - 5, R + 5, y - 2, R + 5, y + 4, R - 5, y + 4, glow))
    ox, oy, w, h = 0, 0, 10, 11
    if kind == "wide":
        w, h = 13, 14
    look = {"look_l": (-3, 0), "look_r": (3, 0), "look_u": (0, -3), "look_d": (0, 3)}
    if kind in look:
        ox, oy = look[kind]
    out = ""
    for cx in (L, R):
        out += '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>' % (
            f1(cx + ox - w / 2), f1(y + oy - h / 2), f1(w), f1(h), f1(w / 2.6), glow)
        out += '<rect x="%s" y="%s" width="3" height="3" rx="1" fill="#ffffff" opacity="0.85"/>' % (f1(cx + ox + 0.5), f1(y + oy - h / 2 + 2))
    return out


def tinker_brows(kind):
    c = "#6ff3ff"
    L, R, y = 52, 76, 33.5
    shapes = {
        "none": None,
        "raised": ((-5, -1, 5, -1), (-5, -1, 5, -1)),
        "sad": ((-5, -1, 5, 1.5), (-5, 1.5, 5, -1)),
        "frown": ((-5, -1, 5, 1.5), (-5, 1.5, 5, -1)),
        "confused": ((-5, -2, 5, -2), (-5, 1, 5, 1)),
    }[kind]
    if not shapes:
        return ""
    if kind == "frown":
        shapes = ((-5, -1.5, 5, 1), (-5, 1, 5, -1.5))
    if kind == "sad":
        shapes = ((-5, 1, 5, -1.5), (-5, -1.5, 5, 1))
    out = ""
    for cx, s in ((L, shapes[0]), (R, shapes[1])):
        out += '<path d="M%s %s L%s %s" stroke="%s" stroke-width="2" stroke-linecap="round" opacity="0.9"/>' % (
            f1(cx + s[0]), f1(y + s[1]), f1(cx + s[2]), f1(y + s[3]), c)
    return out


def tinker_mouth(shape):
    glow = "#6ff3ff"
    cy = 54
    if shape == "Closed":
        return '<path d="M57 53 Q64 57 71 53" fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % glow
    if shape == "Smile":
        return '<path d="M55 52 Q64 60 73 52" fill="none" stroke="%s" stroke-width="2.6" stroke-linecap="round"/>' % glow
    if shape == "Frown":
        return '<path d="M58 56 Q64 52 70 56" fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % glow
    if shape == "O":
        return '<ellipse cx="64" cy="55" rx="3.5" ry="4" fill="none" stroke="%s" stroke-width="2.2"/>' % glow
    size = {"Wide1": (7, 1.8), "Wide2": (8, 3), "Wide3": (8.5, 4.2), "Wide4": (9, 5.2),
            "Medium": (6, 3.5), "Narrow": (3.2, 3.4)}[shape]
    rx, ry = size
    bars = ""
    if ry > 2.5:
        bars = '<path d="M%s %s L%s %s" stroke="%s" stroke-width="1" opacity="0.7"/>' % (f1(64 - rx * 0.6), f1(cy), f1(64 + rx * 0.6), f1(cy), glow)
    return '<g><rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="#1b6f7f" stroke="%s" stroke-width="1.8"/>%s</g>' % (
        f1(64 - rx), f1(cy - ry), f1(2 * rx), f1(2 * ry), f1(min(rx, ry)), glow, bars)


def tinker_figure(p):
    inner = '<use xlink:href="#t_base"/>'
    shoulders = {"L": (44, 80), "R": (84, 80)}
    inner += '<use xlink:href="#t_body"/>'
    if p.hold in ("book", "pad"):
        inner += HELD[p.hold]
    for side, a in (("L", p.armL), ("R", p.armR)):
        sx, sy = shoulders[side]
        inner += '<use xlink:href="#t_arm" transform="translate(%d %d) rotate(%s)"/>' % (sx, sy, f1(a if side == "L" else -a))
    if p.hold in ("pencil", "magnifier", "wand"):
        inner += held_in_hand(p.hold, "R", p.armR, shoulders["R"])
    inner += '<use xlink:href="#t_head"/>'
    inner += '<circle cx="64" cy="12" r="5" fill="%s" stroke="#8a6d00" stroke-width="1.2"/><circle cx="62.5" cy="10.5" r="1.6" fill="#ffffff" opacity="0.8"/>' % p.glow
    inner += tinker_eyes(p.eyes) + tinker_brows(p.brows)
    return group(p, inner)


# ----------------------------------------------------------------------------
# Animations, the same choreography for both characters

REST = Pose()


def frames_of(seq):
    return seq


class Builder:
    def __init__(self, sheet, figure, mouth):
        self.sheet = sheet
        self.figure = figure
        self.mouth = mouth
        self.animations = {}

    def frame(self, p, ms=100, talk=False, **extra):
        layers = [self.sheet.image(self.figure(p))]
        f = {"ms": ms}
        mouth_t = lambda shape: self.sheet.image(group(p, self.mouth(shape)))
        if talk:
            f["mouths"] = {m: mouth_t(m) for m in MOUTHS}
        elif p.mouth:
            layers.append(mouth_t(p.mouth))
        for name, x, y in p.props:
            # Each prop is drawn once at the origin of the box and placed by the layer offset.
            img = self.sheet.image('<g transform="translate(%d %d)">%s</g>' % (W // 2, H // 2, prop_svg(name)))
            layers.append({"image": img, "x": x - W // 2, "y": y - H // 2})
        f["layers"] = layers
        f.update(extra)
        return f

    def add(self, name, frames, ret=None):
        a = {"frames": frames}
        if ret:
            a["return"] = ret
        self.animations[name] = a


def choreograph(b, tinker):
    R = REST
    F = b.frame
    hop = 4 if tinker else 3
    glowAlert = "#ff5a4f"
    glowIdea = "#fff27a"

    b.add("RestPose", [F(R, 100, talk=True)])
    b.add("Blink", [F(R.but(eyes="half"), 50), F(R.but(eyes="closed"), 90), F(R.but(eyes="half"), 50), F(R, 60)])

    # Show and hide: Bramble pops up out of a puff; Tinker beams in.
    show = []
    for s, ms in ((0.15, 60), (0.45, 60), (0.8, 60), (1.1, 70), (0.95, 70), (1.0, 60)):
        p = R.but(scale=s, eyes="closed" if s < 0.9 else "open")
        if s < 0.5:
            p.props = [("poof", 64, 112)] if not tinker else [("sparkle", 44, 100), ("sparkle", 84, 90)]
        show.append(F(p, ms))
    show.append(F(R.but(eyes="happy", mouth="Smile", props=[("sparkle", 24, 30), ("sparkle", 104, 40)]), 200))
    show.append(F(R, 100))
    b.add("Show", show)
    hide = [F(R.but(eyes="happy", mouth="Smile"), 150)]
    for s, ms in ((1.05, 60), (0.8, 60), (0.45, 60), (0.15, 60)):
        p = R.but(scale=s, eyes="closed")
        if s < 0.5:
            p.props = [("poof", 64, 112)] if not tinker else [("sparkle", 50, 90), ("sparkle", 80, 104)]
        hide.append(F(p, ms))
    hide.append(F(R.but(scale=0.02, props=[("sparkle", 64, 112)]), 60))
    b.add("Hide", hide)

    # Greetings and gestures.
    wave = [F(R.but(armR=120, mouth="Smile"), 100)]
    for i in range(3):
        wave += [F(R.but(armR=150, eyes="happy", mouth="Smile"), 120), F(R.but(armR=120, eyes="happy", mouth="Smile"), 120)]
    wave += [F(R.but(armR=60), 100), F(R, 100)]
    b.add("Wave", wave)
    greet = [F(R.but(armR=120, mouth="Smile"), 100), F(R.but(armR=150, eyes="happy", mouth="Smile"), 150),
             F(R.but(armR=120, eyes="happy", mouth="Smile"), 150), F(R.but(armR=150, eyes="happy", mouth="Smile"), 150),
             F(R.but(tilt=0, dy=3, eyes="closed", mouth="Smile", armL=-20, armR=-20), 250),
             F(R.but(dy=5, eyes="closed", mouth="Smile", armL=-25, armR=-25), 300),
             F(R.but(dy=2, eyes="happy", armL=10, armR=10), 120), F(R, 100, talk=True)]
    b.add("Greet", greet)
    b.add("Acknowledge", [F(R.but(dy=3, eyes="half"), 120), F(R.but(dy=5, eyes="closed", mouth="Smile"), 150),
                          F(R.but(dy=1, mouth="Smile"), 120), F(R.but(dy=4, eyes="closed", mouth="Smile"), 150), F(R, 120, talk=True)])
    b.add("Decline", [F(R.but(armR=80, brows="frown"), 100)] +
          [F(R.but(dx=d, eyes="closed", brows="frown", armR=90, mouth="Frown"), 110) for d in (-3, 3, -3, 3)] +
          [F(R.but(armR=40), 100), F(R, 100, talk=True)])
    b.add("Explain", [F(R.but(armL=40, armR=60), 100), F(R.but(armL=70, armR=95, brows="raised"), 150, talk=True),
                      F(R.but(armL=60, armR=110, brows="raised"), 400, talk=True), F(R.but(armL=30, armR=40), 100), F(R, 100, talk=True)])
    b.add("Announce", [F(R.but(armL=60, armR=60, brows="raised"), 100),
                       F(R.but(armL=130, armR=130, eyes="wide", brows="raised", mouth="O", props=[("star", 24, 24), ("star", 104, 24)]), 200),
                       F(R.but(dy=-hop, armL=150, armR=150, eyes="happy", mouth="Smile", props=[("star", 20, 18), ("star", 108, 18), ("sparkle", 64, 4)]), 250),
                       F(R.but(armL=120, armR=120, eyes="happy"), 300, talk=True), F(R.but(armL=40, armR=40), 100), F(R, 100, talk=True)])
    for name, armL, armR, eyes, tilt in (("GestureUp", 10, 170, "look_u", 0), ("GestureDown", 10, 40, "look_d", 0),
                                         ("GestureLeft", 95, 10, "look_l", -3), ("GestureRight", 10, 95, "look_r", 3)):
        mid = R.but(armL=armL, armR=armR, eyes=eyes, tilt=tilt, brows="raised")
        b.add(name, [F(R.but(armL=armL / 2, armR=armR / 2, eyes=eyes), 100), F(mid, 500, talk=True),
                     F(mid.but(eyes="open"), 300, talk=True), F(R.but(armL=armL / 2, armR=armR / 2), 100), F(R, 100, talk=True)])
    for name in ("Left", "Right", "Up", "Down"):
        eyes = "look_" + name[0].lower()
        b.add("Look" + name, [F(R.but(eyes=eyes), 800), F(R, 100)])
        b.add("Look" + name + "Blink", [F(R.but(eyes=eyes), 500), F(R.but(eyes="closed"), 100), F(R.but(eyes=eyes), 500), F(R, 100)])

    # Feelings.
    b.add("Pleased", [F(R.but(eyes="happy", mouth="Smile"), 150),
                      F(R.but(dy=-hop, squash=1.04, armL=60, armR=60, eyes="happy", mouth="Smile", props=[("heart", 100, 28)]), 150),
                      F(R.but(squash=0.97, armL=40, armR=40, eyes="happy", mouth="Smile", props=[("heart", 102, 22)]), 150),
                      F(R.but(eyes="happy", mouth="Smile", props=[("heart", 104, 16)]), 400), F(R, 100, talk=True)])
    b.add("Sad", [F(R.but(brows="sad", eyes="look_d", mouth="Frown"), 200),
                  F(R.but(dy=4, brows="sad", eyes="half", mouth="Frown", armL=-10, armR=-10, props=[("drop", 44, 76)]), 600),
                  F(R.but(dy=4, brows="sad", eyes="closed", mouth="Frown", armL=-10, armR=-10, props=[("drop", 44, 84)]), 600),
                  F(R.but(brows="sad", mouth="Frown"), 200), F(R, 100, talk=True)])
    b.add("Surprised", [F(R.but(dy=-hop * 2, squash=1.06, eyes="wide", brows="raised", mouth="O", armL=70, armR=70, props=[("exclaim", 104, 22)]), 150),
                        F(R.but(eyes="wide", brows="raised", mouth="O", armL=60, armR=60, props=[("exclaim", 104, 22)]), 700),
                        F(R.but(eyes="wide", brows="raised"), 200), F(R, 100, talk=True)])
    b.add("Alert", [F(R.but(dy=-hop, eyes="wide", brows="raised", mouth="O", glow=glowAlert, props=[("exclaim", 104, 22)]), 120),
                    F(R.but(eyes="wide", brows="raised", glow=glowAlert, props=[("exclaim", 104, 20)]), 600),
                    F(R.but(eyes="wide"), 150), F(R, 100, talk=True)])
    b.add("GetAttention", [F(R.but(armL=130, armR=130, eyes="wide", brows="raised", props=[("exclaim", 108, 24)]), 120)] +
          [F(R.but(dy=-hop if i % 2 == 0 else 0, armL=160 if i % 2 == 0 else 120, armR=120 if i % 2 == 0 else 160,
                   eyes="wide", mouth="O", glow=glowAlert, props=[("exclaim", 108, 22 - (i % 2) * 3)]), 130) for i in range(6)] +
          [F(R.but(armL=40, armR=40), 100), F(R, 100, talk=True)])
    b.add("Confused", [F(R.but(tilt=-4, brows="confused", eyes="look_u", props=[("question", 100, 24)]), 200),
                       F(R.but(tilt=-6, brows="confused", armR=150, mouth="Frown", props=[("question", 102, 20)]), 700),
                       F(R.but(tilt=-3, brows="confused", props=[("question", 102, 20)]), 300), F(R, 100, talk=True)])
    b.add("DontRecognize", [F(R.but(brows="confused", armL=60, armR=60, props=[("question", 104, 24)]), 150),
                            F(R.but(brows="confused", armL=100, armR=100, mouth="Frown", props=[("question", 104, 20)]), 700),
                            F(R.but(armL=50, armR=50, brows="confused"), 150), F(R, 100, talk=True)])
    b.add("Uncertain", [F(R.but(brows="sad", eyes="look_l", armL=70, props=[("drop", 92, 36)]), 300),
                        F(R.but(brows="sad", eyes="look_r", armL=90, armR=90, mouth="Frown", props=[("drop", 92, 44)]), 500),
                        F(R.but(brows="sad"), 200), F(R, 100, talk=True)])
    b.add("Congratulate", [F(R.but(armL=100, armR=100, eyes="happy", mouth="Smile"), 100)] +
          [F(R.but(dy=-hop if i % 2 == 0 else 0, squash=1.05 if i % 2 == 0 else 0.97, armL=160, armR=160, eyes="happy", mouth="Wide3",
                   props=[("confetti1", 24 + i * 3, 20 + i * 6), ("confetti2", 100 - i * 2, 16 + i * 7), ("confetti3", 64 + (i % 3) * 8, 6 + i * 5),
                          ("star", 18, 50 - i * 2), ("star", 110, 50 - i * 2)]), 140) for i in range(6)] +
          [F(R.but(armL=60, armR=60, eyes="happy", mouth="Smile"), 200), F(R, 100, talk=True)])
    b.add("Suggest", [F(R.but(armR=120, brows="raised", eyes="look_u"), 150),
                      F(R.but(armR=160, brows="raised", eyes="wide", mouth="Smile", glow=glowIdea, props=[("bulb", 102, 25)]), 800),
                      F(R.but(armR=100, eyes="happy", mouth="Smile", glow=glowIdea, props=[("bulb", 102, 25)]), 300),
                      F(R, 100, talk=True)])
    think = [F(R.but(armR=-30, eyes="look_u", brows="raised"), 150)]
    for i in range(2):
        think += [F(R.but(armR=-40, eyes="look_u", brows="raised", props=[("dot", 92, 30)]), 250),
                  F(R.but(armR=-40, eyes="look_u", brows="raised", props=[("dot", 92, 30), ("dot", 100, 18)]), 250),
                  F(R.but(armR=-40, eyes="look_u", brows="raised", props=[("dot", 92, 30), ("dot", 100, 18), ("cloud", 110, 6)]), 500)]
    think += [F(R.but(eyes="look_u"), 150), F(R, 100, talk=True)]
    b.add("Think", think)

    # Work with things in hand; each loops a while and leaves through its exit branch.
    read = [F(R.but(armL=-20, armR=-20, hold="book", eyes="look_d"), 150)]
    read += [F(R.but(armL=-20, armR=-20, hold="book", eyes="look_d", mouth="Closed"), 400),
             F(R.but(dx=-1, armL=-20, armR=-20, hold="book", eyes="look_l"), 400),
             F(R.but(dx=1, armL=-20, armR=-20, hold="book", eyes="look_r"), 400),
             F(R.but(armL=-20, armR=-20, hold="book", eyes="closed"), 100)]
    read[-1]["branches"] = [{"frame": 1, "percent": 60}]
    for fr in read[1:4]:
        fr["exit"] = 5
    read += [F(R.but(armL=-10, armR=-10, eyes="look_d", hold="book"), 150), F(R, 100, talk=True)]
    read[4]["exit"] = 5
    b.add("Read", read)
    write = [F(R.but(armL=-20, armR=-30, hold="pad", eyes="look_d"), 150)]
    for a in (-40, -25, -45, -30):
        write.append(F(R.but(armL=-20, armR=a, hold="pad", eyes="look_d"), 150))
    write[-1]["branches"] = [{"frame": 1, "percent": 65}]
    for fr in write[1:5]:
        fr["exit"] = 5
    write += [F(R.but(armL=-10, armR=-10, eyes="happy", mouth="Smile"), 200), F(R, 100, talk=True)]
    b.add("Write", write)
    search = [F(R.but(armR=80, hold="magnifier", eyes="look_r", brows="raised"), 150)]
    for dx, a, eyes in ((2, 95, "look_r"), (0, 70, "look_d"), (-2, 40, "look_l"), (0, 110, "look_u")):
        search.append(F(R.but(dx=dx, armR=a, hold="magnifier", eyes=eyes, brows="raised"), 300))
    search[-1]["branches"] = [{"frame": 1, "percent": 40}]
    for fr in search[1:5]:
        fr["exit"] = 5
    search += [F(R.but(armR=40, eyes="happy"), 150), F(R, 100, talk=True)]
    b.add("Search", search)
    proc = [F(R.but(eyes="look_u", brows="raised", props=[("gear0", 104, 20)]), 120)]
    for i in range(1, 6):
        proc.append(F(R.but(eyes="look_u" if i % 2 else "half", brows="raised", props=[("gear%d" % (i * 15), 104, 20)]), 120))
    proc[-1]["branches"] = [{"frame": 1, "percent": 70}]
    for fr in proc[1:6]:
        fr["exit"] = 6
    proc += [F(R.but(eyes="happy", mouth="Smile"), 150), F(R, 100, talk=True)]
    b.add("Processing", proc)
    hearing = [F(R.but(armL=150, tilt=-4, eyes="look_l", props=[("wave1", 12, 50)]), 300),
               F(R.but(armL=150, tilt=-4, eyes="look_l", brows="raised", props=[("wave2", 10, 50)]), 300)]
    hearing[1]["branches"] = [{"frame": 0, "percent": 50}]
    hearing[0]["exit"] = 2
    hearing[1]["exit"] = 2
    hearing += [F(R.but(armL=60), 120), F(R, 100, talk=True)]
    b.add("Hearing", hearing)
    b.add("Hearing_1", hearing)
    magic = [F(R.but(armR=100, hold="wand", eyes="look_r", brows="raised"), 150),
             F(R.but(armR=150, hold="wand", eyes="wide", mouth="O", props=[("sparkle", 112, 14)]), 150),
             F(R.but(armR=130, hold="wand", eyes="happy", mouth="Smile", props=[("sparkle", 108, 10), ("star", 96, 24), ("sparkle", 118, 30)]), 250),
             F(R.but(armR=120, hold="wand", eyes="happy", props=[("star", 90, 14), ("sparkle", 112, 40), ("star", 116, 6)]), 250),
             F(R.but(armR=40), 120), F(R, 100, talk=True)]
    b.add("DoMagic1", magic)

    # Moving: a walk (or a hover) that loops while the character glides.
    for name, lean, eyes in (("Left", -5, "look_l"), ("Right", 5, "look_r"), ("Up", 0, "look_u"), ("Down", 0, "look_d")):
        steps = [F(R.but(tilt=lean, eyes=eyes, feet=1, dy=-1, armL=30, armR=-10), 120),
                 F(R.but(tilt=lean, eyes=eyes, feet=0, armL=10, armR=10), 120),
                 F(R.but(tilt=lean, eyes=eyes, feet=-1, dy=-1, armL=-10, armR=30), 120),
                 F(R.but(tilt=lean, eyes=eyes, feet=0, armL=10, armR=10), 120)]
        steps[-1]["branches"] = [{"frame": 0, "percent": 100}]
        for fr in steps:
            fr["exit"] = 4
        steps.append(F(R, 100, talk=True))
        b.add("Move" + name, steps)

    # Idling: little things at first, then reading a little, then a nap.
    b.add("Idle1_1", [F(R, 1500), F(R.but(eyes="half"), 50), F(R.but(eyes="closed"), 100), F(R.but(eyes="half"), 50), F(R, 1200)])
    b.add("Idle1_2", [F(R.but(eyes="look_l"), 900), F(R, 300), F(R.but(eyes="look_r"), 900), F(R, 300)])
    b.add("Idle1_3", [F(R.but(dy=1, squash=0.98), 400), F(R.but(dy=-1, squash=1.02), 400), F(R.but(dy=1, squash=0.98), 400), F(R, 400)])
    b.add("Idle1_4", [F(R.but(armR=-30, eyes="look_d"), 300), F(R.but(armR=-45, eyes="happy", props=[("note", 104, 30)]), 500),
                      F(R.but(armR=-35, eyes="happy", props=[("note", 106, 22)]), 500), F(R, 300)])
    b.add("Idle2_1", [F(R.but(eyes="half", mouth="O", armL=120, armR=120), 500), F(R.but(eyes="closed", mouth="Wide4", armL=150, armR=150), 700),
                      F(R.but(eyes="half", mouth="Closed", armL=60, armR=60), 400), F(R, 600)])
    b.add("Idle2_2", read[:6] + [F(R, 100)])
    sleep = [F(R.but(eyes="half", dy=2), 600), F(R.but(eyes="closed", dy=3), 600),
             F(R.but(eyes="closed", dy=4, squash=0.98, props=[("z", 98, 34)]), 700),
             F(R.but(eyes="closed", dy=3, squash=1.0, props=[("z", 98, 34), ("z", 106, 22)]), 700),
             F(R.but(eyes="closed", dy=4, squash=0.98, props=[("z", 100, 30), ("z", 108, 18), ("z", 116, 8)]), 700)]
    sleep[-1]["branches"] = [{"frame": 2, "percent": 100}]
    for fr in sleep[1:]:
        fr["exit"] = 5
    sleep += [F(R.but(eyes="wide", brows="raised", props=[("exclaim", 104, 24)]), 300), F(R, 100, talk=True)]
    b.add("Idle3_1", sleep)
    b.add("Idle3_2", [F(R.but(eyes="half", mouth="O", armL=140, armR=140), 700), F(R.but(eyes="closed", mouth="Wide3", armL=160, armR=160), 700),
                      F(R.but(eyes="half"), 500), F(R, 200)])
    return {
        "Showing": ["Show"], "Hiding": ["Hide"], "Speaking": ["RestPose"], "RestPose": ["RestPose"],
        "MovingLeft": ["MoveLeft"], "MovingRight": ["MoveRight"], "MovingUp": ["MoveUp"], "MovingDown": ["MoveDown"],
        "GesturingLeft": ["GestureLeft"], "GesturingRight": ["GestureRight"], "GesturingUp": ["GestureUp"], "GesturingDown": ["GestureDown"],
        "IdlingLevel1": ["Idle1_1", "Idle1_2", "Idle1_3", "Idle1_4"], "IdlingLevel2": ["Idle2_1", "Idle2_2", "Idle1_1"],
        "IdlingLevel3": ["Idle3_1", "Idle3_2"],
    }


def build(name, description, defs, figure, mouth, tinker, voice):
    sheet = Sheet(None)
    b = Builder(sheet, figure, mouth)
    states = choreograph(b, tinker)
    doc = {
        "format": "storvane-character",
        "version": 1,
        "name": name,
        "description": description,
        "width": W,
        "height": H,
        "voice": voice,
        "defs": " ".join(line.strip() for line in defs.strip().splitlines()),
        "images": sheet.images,
        "animations": b.animations,
        "states": states,
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name.lower() + ".vpc")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(doc, out, indent=0, separators=(",", ":"))
        out.write("\n")
    print("%s: %d images, %d animations" % (path, len(sheet.images), len(b.animations)))


def main():
    d, hl = spine_paths()
    bramble_defs = BRAMBLE_DEFS.replace("%s", d, 1).replace("%s", hl, 1)
    build("Bramble", "A cheerful hedgehog who loves a good story.", bramble_defs, bramble_figure, bramble_mouth,
          False, {"pitch": 150, "speed": 160})
    build("Tinker", "A small helpful robot with a bright antenna.", TINKER_DEFS, tinker_figure, tinker_mouth,
          True, {"pitch": 110, "speed": 150})


if __name__ == "__main__":
    main()
