#!/usr/bin/python3
"""Builds evaluation ROMs from real artwork that Debian packages install.

The image scan was first measured only on pictures from the project's own
generator; this script plants pictures that nobody here made (sprites, tile
and frame sheets, fonts, icons, game backgrounds, desktop photographs) into
4 MiB ROMs among realistic filler, so `bench/real_eval.py` can measure
`cartscope-cli scan` and `widths` on them.

The artwork is split by package into a tuning set and a held-out set, fixed
below before anything was measured. Nothing in the scan, its tests or this
corpus may be chosen by looking at the held-out set: its figures only report.

Usage: /usr/bin/python3 bench/real_corpus.py OUT_DIR [--seed N] [--roms N]
       [--set tuning|held-out] [--check CARTSCOPE_CLI]

Writes OUT_DIR/SET-NN.rom and OUT_DIR/SET-NN.json (the truth: every planted
picture's package, source file, kind, format, size, ROM byte offset and first
non-plain row). Everything follows from the seed and the installed packages.
With --set, only that set is built: `make bench-real` builds the tuning
packages a second time from another seed, into pictures the scan was not
tuned on, to tell how much of a change's gain is the tuning ROMs' own.
With --check, every planted picture is rendered with `cartscope-cli render`
and compared with the picture that was encoded.
"""

import argparse
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

# The split, by package. Chosen from the package names alone, before any
# figure was measured; it must not change after looking at results.
SETS = {
    "tuning": ["supertux-data", "pingus-data", "gnome-backgrounds"],
    "held-out": ["frozen-bubble-data", "lbreakout2-data", "hedgewars-data"],
}

ROM_SIZE = 4 * 1024 * 1024  # what Cartscope reads of a ROM image
DEFAULT_SEED = 20261217  # the day the corpus was first built
DEFAULT_ROMS_PER_SET = 8  # 8 × ~14 pictures: about 110 pictures a set
PICTURES_PER_ROM = (12, 16)  # as many as the generated benchmark ROMs hold
PICTURE_SHARE = 0.6  # at most this share of a ROM is pictures, as in scan_bench
MIN_GAP = 256  # filler bytes at least between two pictures
MIN_SIDE = 8  # smallest picture width and height the scan looks for
MAX_WIDTH, MAX_HEIGHT = 640, 240  # one view of the window
IMAGE_SUFFIXES = (".png", ".jpg", ".jpeg", ".webp")

# Format code -> (CLI name, bytes per pixel), as in docs/formats.md.
FORMATS = {
    1: ("cry88", 2),
    4: ("rgb556", 2),
    16: ("rgb888-68k", 4),
    32: ("rgb888-gd", 4),
    512: ("pal8", 1),
}

# How often each kind of picture is drawn (relative weights), so that every
# kind has enough pictures to be counted on its own.
KIND_WEIGHTS = {
    "sprite": 3,
    "sheet": 2,
    "font": 1.5,
    "icon": 1.5,
    "background": 2,
    "photo": 1.5,
    "strip": 1.5,
}

# Colours a game stores instead of transparency: one per picture.
KEY_COLOURS = [(255, 0, 255), (0, 0, 0), (0, 255, 255)]
ALPHA_OPAQUE = 128  # a pixel at least this opaque keeps its colour
STRIP_SIZES = [(512, 96), (600, 30), (640, 16), (320, 24), (480, 40), (256, 12)]
ICON_SIDES = (16, 32)  # icons are 16×16 to 32×32
SHEET_FRAME_SIDES = (8, 96)  # frames this size or within make frame sheets
MIN_FRAMES = 3  # a folder with this many same-size frames makes a sheet

REUSE_AFTER = 50  # draws of a used source before one is taken again
FILLERS = ["zeros", "constant", "noise", "packed", "code", "text", "audio8", "audio16"]
WORDS = (
    "the of and to in is you that it he was for on are as with his they at be this "
    "from have or by one had not but what all were when we there can an your which "
    "their said if do will each about how up out them then she many some so these "
    "would other into has more her two like him see time could no make than first "
    "PRESS START GAME OVER LEVEL SCORE HIGH PLAYER PAUSE CONTINUE OPTIONS SOUND"
).split()


# ---------------------------------------------------------------- the artwork


def package_files(package):
    """The picture files a package installs, sorted."""
    listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True)
    return sorted(p for p in listing.stdout.split("\n") if p.lower().endswith(IMAGE_SUFFIXES) and os.path.isfile(p))


def is_font(path):
    name = os.path.basename(path).lower()
    return "/fonts/" in path or name.startswith("font") or "digits" in name


def has_transparency(image):
    if image.mode in ("RGBA", "LA") or (image.mode == "P" and "transparency" in image.info):
        return image.convert("RGBA").getchannel("A").getextrema()[0] < 255
    return False


def frame_group_key(path):
    """Frames of one animation share a folder and a name up to a number."""
    stem = os.path.splitext(os.path.basename(path))[0]
    return os.path.dirname(path), re.sub(r"[-_]?\d+$", "", stem)


def classify(package, path, size):
    """The kinds of picture one source file can give, from its path and size."""
    w, h = size
    if w < MIN_SIDE or h < MIN_SIDE:
        return []
    if package == "gnome-backgrounds":
        return ["photo", "strip"]
    if is_font(path):
        return ["font"]
    kinds = []
    if ICON_SIDES[0] <= w <= ICON_SIDES[1] and ICON_SIDES[0] <= h <= ICON_SIDES[1]:
        kinds.append("icon")
    long_side, short_side = max(w, h), min(w, h)
    if 16 <= short_side <= SHEET_FRAME_SIDES[1] and long_side >= 3 * short_side and long_side % short_side == 0:
        kinds.append("sheet")
    if w >= 160 and h >= 120:
        with Image.open(path) as image:
            opaque = not has_transparency(image)
        kinds += ["background", "strip"] if opaque else ["sprite"]
    elif not kinds and w >= 24 and h >= 24:
        kinds.append("sprite")
    return kinds


def inventory(packages):
    """kind -> package -> list of sources; a source is ("file", path) or ("frames", [paths])."""
    pools = {}
    for package in packages:
        groups = {}
        for path in package_files(package):
            try:
                with Image.open(path) as image:
                    size = image.size
            except OSError:
                continue
            for kind in classify(package, path, size):
                pools.setdefault(kind, {}).setdefault(package, []).append(("file", path))
            if SHEET_FRAME_SIDES[0] <= min(size) and max(size) <= SHEET_FRAME_SIDES[1]:
                groups.setdefault((frame_group_key(path), size), []).append(path)
        for (_, _), frames in sorted(groups.items()):
            if len(frames) >= MIN_FRAMES:
                pools.setdefault("sheet", {}).setdefault(package, []).append(("frames", sorted(frames)))
    return pools


# ------------------------------------------------------- cutting the pictures


def flatten(image, key):
    """Transparency onto one key colour, as a game stores a sprite."""
    rgba = image.convert("RGBA")
    flat = Image.new("RGB", rgba.size, key)
    mask = rgba.getchannel("A").point(lambda a: 255 if a >= ALPHA_OPAQUE else 0)
    flat.paste(rgba.convert("RGB"), (0, 0), mask)
    return flat


def fit_by_cutting(image, rng, step=(1, 1)):
    """A piece of at most 640 × 240, on whole steps (frames, glyph rows) from the top left."""
    w, h = image.size
    cut_w = min(w, MAX_WIDTH // step[0] * step[0])
    cut_h = min(h, MAX_HEIGHT // step[1] * step[1])
    if (cut_w, cut_h) == (w, h):
        return image
    x = rng.randrange(0, (w - cut_w) // step[0] + 1) * step[0]
    y = rng.randrange(0, (h - cut_h) // step[1] + 1) * step[1]
    return image.crop((x, y, x + cut_w, y + cut_h))


def scale_to_fit(image, max_w, max_h):
    """Scaled down, keeping its proportions, to fit max_w × max_h."""
    w, h = image.size
    factor = min(max_w / w, max_h / h, 1.0)
    size = (max(MIN_SIDE, round(w * factor)), max(MIN_SIDE, round(h * factor)))
    return image if size == (w, h) else image.resize(size, Image.LANCZOS)


def cut_large(image, rng):
    """A background or photograph: a piece at its own scale, or the whole scaled down."""
    if rng.random() < 0.5:
        return scale_to_fit(image, rng.randint(160, MAX_WIDTH), rng.randint(96, MAX_HEIGHT))
    w, h = rng.randint(64, MAX_WIDTH), rng.randint(48, MAX_HEIGHT)
    if rng.random() < 0.5:  # photographs are far larger than a view: halve first
        image = scale_to_fit(image, image.size[0] // 2, image.size[1] // 2)
    w, h = min(w, image.size[0]), min(h, image.size[1])
    x, y = rng.randrange(image.size[0] - w + 1), rng.randrange(image.size[1] - h + 1)
    return image.crop((x, y, x + w, y + h))


def cut_strip(image, rng):
    """A long strip such as 512 × 96 or 600 × 30 from a wide picture."""
    w, h = rng.choice(STRIP_SIZES)
    if image.size[0] < w:
        image = image.resize((w, max(h, round(image.size[1] * w / image.size[0]))), Image.LANCZOS)
    elif rng.random() < 0.5:  # a third of the size, or as small as still holds the strip
        factor = max(w / image.size[0], h / image.size[1], 1 / 3)
        image = image.resize((max(w, round(image.size[0] * factor)), max(h, round(image.size[1] * factor))), Image.LANCZOS)
    w, h = min(w, image.size[0]), min(h, image.size[1])
    x, y = rng.randrange(image.size[0] - w + 1), rng.randrange(image.size[1] - h + 1)
    return image.crop((x, y, x + w, y + h))


def frame_sheet(paths, rng):
    """Frames of one animation side by side, in one or more rows."""
    frames = [Image.open(p).convert("RGBA") for p in paths]
    fw, fh = frames[0].size
    per_row = max(1, min(len(frames), MAX_WIDTH // fw))
    rows = max(1, min((len(frames) + per_row - 1) // per_row, MAX_HEIGHT // fh, rng.randint(1, 3)))
    sheet = Image.new("RGBA", (per_row * fw, rows * fh), (0, 0, 0, 0))
    for i, frame in enumerate(frames[: per_row * rows]):
        sheet.paste(frame, ((i % per_row) * fw, (i // per_row) * fh))
    return sheet


def sheet_step(image):
    """A one-file strip of square frames is cut on whole frames."""
    side = min(image.size)
    return (side, side)


def make_picture(kind, source, rng):
    """The RGB picture, at most 640 × 240, that one source gives for one kind."""
    key = rng.choice(KEY_COLOURS)
    if source[0] == "frames":
        return flatten(fit_by_cutting(frame_sheet(source[1], rng), rng), key)
    image = Image.open(source[1])
    image.load()
    if kind in ("background", "photo"):
        return cut_large(image.convert("RGB"), rng)
    if kind == "strip":
        return cut_strip(flatten(image, key), rng)
    if kind == "sheet":
        return flatten(fit_by_cutting(image, rng, sheet_step(image)), key)
    if kind == "font":
        return flatten(fit_by_cutting(image, rng, (1, 1)), key)
    if kind == "sprite" and (image.size[0] > MAX_WIDTH or image.size[1] > MAX_HEIGHT):
        return flatten(scale_to_fit(image.convert("RGBA"), MAX_WIDTH, MAX_HEIGHT), key)
    return flatten(image, key)


# ------------------------------------------------------------------ encoding


def read_cry_tables(repo):
    """bluecry, greencry and redcry as core/cry_tables.cpp defines them."""
    text = open(os.path.join(repo, "core", "cry_tables.cpp"), encoding="utf-8").read()

    def table(name):
        body = re.search(r"constexpr Table " + name + r" = \{(.*?)\};", text, re.S).group(1)
        return [int(v) for v in re.findall(r"\b\d+\b", re.sub(r"//[^\n]*", "", body))]

    blue, green_top = table("blueTable"), table("greenTopHalf")
    green = green_top + [green_top[(15 - r) * 16 + c] for r in range(8, 16) for c in range(16)]
    red = [blue[(15 - r) * 16 + c] for r in range(16) for c in range(16)]
    assert len(blue) == 256 and len(green) == 256
    return red, green, blue


class CryEncoder:
    """The colour byte and intensity whose CrY decoding is nearest an RGB value.

    For each colour byte the decodings lie on a line from black to the
    table's colour (then truncated), so its distance to that line bounds the
    error from below; only colours whose bound can beat the best so far are
    tried at the intensities around the line's nearest point.
    """

    TRUNCATION_SLACK = 3 ** 0.5  # truncating each channel moves a point at most √3

    def __init__(self, tables):
        red, green, blue = tables
        self.tables = tables
        self.colours = [(c, red[c], green[c], blue[c]) for c in range(256) if red[c] or green[c] or blue[c]]
        self.cache = {}

    @staticmethod
    def decode(tr, tg, tb, y):
        return tr * y // 255, tg * y // 255, tb * y // 255

    def decoded(self, found):
        """The RGB value a (colour, intensity) pair decodes to."""
        colour, y = found
        if y == 0 or not any(self.tables[i][colour] for i in range(3)):
            return 0, 0, 0
        return self.decode(self.tables[0][colour], self.tables[1][colour], self.tables[2][colour], y)

    def nearest(self, rgb):
        found = self.cache.get(rgb)
        if found is None:
            found = self.cache[rgb] = self.search(rgb)
        return found

    def search(self, rgb):
        r, g, b = rgb
        norm = r * r + g * g + b * b
        best, best_error = (0, 0), norm  # intensity 0 decodes to black
        bounds = []
        for c, tr, tg, tb in self.colours:
            length = tr * tr + tg * tg + tb * tb
            dot = tr * r + tg * g + tb * b
            t = min(max(dot / length, 0.0), 1.0)
            line_error = (tr * t - r) ** 2 + (tg * t - g) ** 2 + (tb * t - b) ** 2
            bounds.append((line_error, c, tr, tg, tb, t))
        bounds.sort()
        for line_error, c, tr, tg, tb, t in bounds:
            if max(0.0, line_error**0.5 - self.TRUNCATION_SLACK) ** 2 > best_error:
                break
            centre = int(t * 255)
            for y in range(max(0, centre - 1), min(255, centre + 3) + 1):
                dr, dg, db = self.decode(tr, tg, tb, y)
                error = (dr - r) ** 2 + (dg - g) ** 2 + (db - b) ** 2
                if error < best_error:
                    best, best_error = (c, y), error
        return best


def encode(image, code, cry):
    """The picture's bytes in one format (docs/formats.md)."""
    if code == 512:
        return image.convert("L").tobytes()
    out = bytearray()
    pixels = image.getdata()
    if code == 4:
        for r, g, b in pixels:
            word = (r >> 3) << 11 | (b >> 3) << 6 | g >> 2
            out += bytes((word >> 8, word & 0xFF))
    elif code == 16:
        for r, g, b in pixels:
            out += bytes((r, g, 0, b))
    elif code == 32:
        for r, g, b in pixels:
            out += bytes((0, b, g, r))
    elif code == 1:
        for rgb in pixels:
            out += bytes(cry.nearest(rgb))
    return bytes(out)


def first_nonplain_row(data, width, bpp):
    """The first row, below a margin of rows each all one value, that is not."""
    row_bytes = width * bpp
    for row in range(len(data) // row_bytes):
        line = data[row * row_bytes : (row + 1) * row_bytes]
        if line != line[:bpp] * width:
            return row
    return None


# ------------------------------------------------------------------- fillers


def filler_code(n, rng):
    """68000-like code: big-endian words biased to common opcode patterns."""
    common = [0x4E75, 0x4E71, 0x4E56, 0x4E5E, 0x48E7, 0x4CDF, 0x2F00, 0x2F08, 0x201F, 0x41F9, 0x43F9, 0x4EB9]
    out = bytearray()
    while len(out) < n:
        pick = rng.random()
        if pick < 0.35:
            word = rng.choice(common)
        elif pick < 0.55:
            word = rng.choice([0x6600, 0x6700, 0x6000, 0x7000, 0x3000, 0x2000, 0x0C40, 0xD040]) | rng.randrange(256)
        elif pick < 0.8:
            word = rng.choice([0x0000, 0x00FF, 0x0001, 0x0010]) if rng.random() < 0.5 else rng.randrange(0x200)
        else:
            word = rng.randrange(0x10000)
        out += bytes((word >> 8, word & 0xFF))
    return bytes(out[:n])


def filler_text(n, rng):
    out = []
    size = 0
    while size < n:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12))) + ("\n" if rng.random() < 0.5 else "\0")
        out.append(line)
        size += len(line)
    return "".join(out).encode("ascii")[:n]


AUDIO_RATE = 11025  # samples a second, a common rate for game sound
NOTE_SAMPLES = (300, 4000)  # a note or a drum hit lasts this long
BASE_PITCHES_HZ = [110.0, 130.8, 146.8, 164.8, 196.0, 220.0, 261.6, 293.7, 329.6, 392.0, 440.0, 523.3]


def audio_note(rng, length):
    """One note: a tone with a few harmonics and a falling envelope, or a noise hit."""
    if rng.random() < 0.25:  # a drum: noise that dies away fast
        decay = rng.uniform(3, 12)
        return [rng.uniform(-1, 1) * math.exp(-decay * i / length) for i in range(length)]
    if rng.random() < 0.1:  # a rest
        return [0.0] * length
    hz = rng.choice(BASE_PITCHES_HZ) * rng.choice([0.5, 1, 2])
    harmonics = [(k, rng.uniform(0.1, 1.0) / k) for k in range(1, rng.randint(1, 4) + 1)]
    total = sum(a for _, a in harmonics)
    vibrato = rng.uniform(0, 0.004)
    attack = max(1, length // 20)
    out = []
    phase = 0.0
    for i in range(length):
        phase += 2 * math.pi * hz / AUDIO_RATE * (1 + vibrato * math.sin(i / 300))
        envelope = min(1.0, i / attack) * (1 - i / length) ** 1.5
        out.append(envelope * sum(a * math.sin(k * phase) for k, a in harmonics) / total)
    return out


def filler_audio(n, rng, sample_bytes):
    """Game sound: notes and drum hits, signed samples (16-bit big-endian)."""
    out = bytearray()
    peak = 127 if sample_bytes == 1 else 32767
    mask = 0xFF if sample_bytes == 1 else 0xFFFF
    while len(out) < n:
        volume = rng.uniform(0.3, 0.9)
        for v in audio_note(rng, rng.randint(*NOTE_SAMPLES)):
            sample = int(v * volume * peak) & mask
            out += bytes((sample,)) if sample_bytes == 1 else bytes((sample >> 8, sample & 0xFF))
    return bytes(out[:n])


def filler_packed(n, rng):
    """zlib-compressed text and code, as packed game data looks."""
    out = bytearray()
    while len(out) < n:
        plain = filler_text(4096, rng) + filler_code(4096, rng)
        out += zlib.compress(plain, 9)
    return bytes(out[:n])


def filler(kind, n, rng):
    if kind == "zeros":
        return bytes(n)
    if kind == "constant":
        return bytes((rng.choice([0xFF, 0x55, 0xAA, 0x4E, rng.randrange(1, 256)]),)) * n
    if kind == "noise":
        return rng.randbytes(n)
    if kind == "packed":
        return filler_packed(n, rng)
    if kind == "code":
        return filler_code(n, rng)
    if kind == "text":
        return filler_text(n, rng)
    return filler_audio(n, rng, 1 if kind == "audio8" else 2)


def gap_bytes(n, rng):
    """n bytes of one to three fillers of different kinds, and each one's kind and length."""
    parts = rng.randint(1, 3) if n >= 3 * MIN_GAP else 1
    cuts = sorted(rng.randrange(1, n) for _ in range(parts - 1))
    sizes = [b - a for a, b in zip([0] + cuts, cuts + [n])]
    kinds = rng.sample(FILLERS, parts)
    return b"".join(filler(k, s, rng) for k, s in zip(kinds, sizes)), list(zip(kinds, sizes))


# -------------------------------------------------------------- building ROMs


def choose_picture(pools, rng, used):
    """A kind, a package that has it, and a source, if possible one not used yet in the set
    (a small pool, such as the photographs, gives a source again, cut elsewhere)."""
    kinds = sorted(pools)
    kind = rng.choices(kinds, [KIND_WEIGHTS[k] for k in kinds])[0]
    package = rng.choice(sorted(pools[kind]))
    for _attempt in range(REUSE_AFTER):
        source = rng.choice(pools[kind][package])
        name = source[1] if source[0] == "file" else source[1][0]
        if (kind, name) not in used:
            break
    used.add((kind, name))
    return kind, package, source, name


def planted_picture(pools, rng, used, cry):
    """One picture, encoded in a format drawn by the seed, with its truth."""
    while True:
        kind, package, source, name = choose_picture(pools, rng, used)
        image = make_picture(kind, source, rng)
        w, h = image.size
        if not (MIN_SIDE <= w <= MAX_WIDTH and MIN_SIDE <= h <= MAX_HEIGHT):
            continue
        code = rng.choice(sorted(FORMATS))
        data = encode(image, code, cry)
        first = first_nonplain_row(data, w, FORMATS[code][1])
        if first is None:
            continue  # a picture of plain rows only: nothing to find
        truth = {
            "package": package,
            "source": name,
            "frames": len(source[1]) if source[0] == "frames" else 1,
            "kind": kind,
            "format": code,
            "format_name": FORMATS[code][0],
            "width": w,
            "height": h,
            "first_nonplain_row": first,
        }
        return truth, data, image


def layout(sizes, rng):
    """Gap lengths before each picture and after the last, each at least MIN_GAP."""
    slack = ROM_SIZE - sum(sizes) - MIN_GAP * (len(sizes) + 1) - 4 * len(sizes)
    weights = [rng.expovariate(1.0) for _ in range(len(sizes) + 1)]
    total = sum(weights)
    return [MIN_GAP + int(slack * w / total) for w in weights]


def add_gap(fillers, offset, n, rng):
    """The bytes of one gap; each of its fillers is noted with its place."""
    filled, parts = gap_bytes(n, rng)
    for kind, size in parts:
        fillers.append({"offset": offset, "bytes": size, "kind": kind})
        offset += size
    return filled


def build_rom(pools, rng, used, cry):
    """One 4 MiB ROM: pictures among fillers, and the truth about it."""
    pictures, budget = [], int(ROM_SIZE * PICTURE_SHARE)
    for _ in range(rng.randint(*PICTURES_PER_ROM)):
        for _attempt in range(20):
            truth, data, image = planted_picture(pools, rng, used, cry)
            if len(data) <= budget:
                budget -= len(data)
                pictures.append((truth, data, image))
                break
    gaps = layout([len(d) for _, d, _ in pictures], rng)
    rom, fillers = bytearray(), []
    for (truth, data, image), gap in zip(pictures, gaps):
        bpp = FORMATS[truth["format"]][1]
        gap += -(len(rom) + gap) % bpp  # 16-bit pictures on 2 bytes, 32-bit on 4
        rom += add_gap(fillers, len(rom), gap, rng)
        truth["rom_offset"] = len(rom)
        truth["offset"] = len(rom) // bpp * 3
        truth["bytes"] = len(data)
        rom += data
    rom += add_gap(fillers, len(rom), ROM_SIZE - len(rom), rng)
    assert len(rom) == ROM_SIZE
    return bytes(rom), [p[0] for p in pictures], [p[2] for p in pictures], fillers


def package_versions(packages):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n"] + packages, capture_output=True, text=True)
    return dict(line.split(" ", 1) for line in out.stdout.split("\n") if line)


# ------------------------------------------------------------------ checking


def expected_pixels(image, code, cry):
    """What the format shows of each pixel, and how far it may stray from that."""
    if code == 512:
        return [(v, v, v) for v in image.convert("L").getdata()], 0
    if code == 4:
        return list(image.getdata()), 7  # 5 bits of red and blue, 6 of green
    if code == 1:  # the nearest CrY colour, as the tables decode it
        return [cry.decoded(cry.nearest(rgb)) for rgb in image.getdata()], 0
    return list(image.getdata()), 0


def check_picture(cli, rom_path, truth, image, workdir, cry):
    """Renders a planted picture with cartscope-cli and compares it with the picture."""
    png = os.path.join(workdir, "check.png")
    subprocess.run(
        [cli, "render", rom_path, "--format", str(truth["format"]), "--width", str(truth["width"]),
         "--offset", str(truth["offset"]), "--output", png],
        check=True,
    )
    rows = min(truth["height"], MAX_HEIGHT)
    shown = Image.open(png).convert("RGB").crop((0, 0, truth["width"], rows)).getdata()
    wanted, tolerance = expected_pixels(image, truth["format"], cry)
    worst = max(max(abs(a - b) for a, b in zip(s, w)) for s, w in zip(shown, wanted))
    return worst <= tolerance, worst


def check_rom(cli, rom_path, truths, images, cry):
    failures = 0
    with tempfile.TemporaryDirectory() as workdir:
        for truth, image in zip(truths, images):
            ok, worst = check_picture(cli, rom_path, truth, image, workdir, cry)
            if not ok:
                failures += 1
                print(f"  render differs: {truth['format_name']} {truth['source']} worst {worst}", file=sys.stderr)
    return failures


# ----------------------------------------------------------------------- main


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--roms", type=int, default=DEFAULT_ROMS_PER_SET, help="ROMs per set")
    parser.add_argument("--set", choices=list(SETS), help="build only this set")
    parser.add_argument("--check", metavar="CARTSCOPE_CLI", help="render every picture and compare")
    args = parser.parse_args()

    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    cry = CryEncoder(read_cry_tables(repo))
    os.makedirs(args.out_dir, exist_ok=True)
    failures = 0
    for set_name, packages in SETS.items():
        if args.set is not None and set_name != args.set:
            continue
        pools = inventory(packages)
        versions = package_versions(packages)
        used = set()
        for index in range(args.roms):
            rng = random.Random(f"{args.seed}/{set_name}/{index}")
            rom, truths, images, fillers = build_rom(pools, rng, used, cry)
            stem = os.path.join(args.out_dir, f"{set_name}-{index:02d}")
            with open(stem + ".rom", "wb") as f:
                f.write(rom)
            with open(stem + ".json", "w", encoding="utf-8") as f:
                json.dump({"set": set_name, "seed": args.seed, "index": index, "packages": versions,
                           "pictures": truths, "fillers": fillers}, f, indent=1)
            print(f"{stem}.rom: {len(truths)} pictures", flush=True)
            if args.check:
                failures += check_rom(args.check, stem + ".rom", truths, images, cry)
    if failures:
        print(f"{failures} pictures render differently from what was encoded", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
