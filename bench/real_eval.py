#!/usr/bin/python3
"""Measures `cartscope-cli scan` and `widths` on the real-artwork corpus.

The corpus (bench/real_corpus.py) plants pictures from Debian's game and
desktop artwork into 4 MiB ROMs and writes the truth beside each ROM. This
script runs the command-line tool on every ROM, as a user would, and prints
for each set (tuning, held-out) and each kind of picture how many planted
pictures the scan finds, how much of its top 20 is real, how often `widths`
ranks the right width first, how long one scan and one `widths` take, and
every miss with the result nearest it. The held-out set only reports:
nothing may be chosen by looking at its figures or its misses.

Usage: /usr/bin/python3 bench/real_eval.py CORPUS_DIR [--cli PATH] [--json FILE]
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import sys
import time

TOP = 20  # results a user looks at; the scan's default --top
WIDTHS_TOP = 3  # widths asked for at each picture: rank 1 is judged, 3 shown
PINNED_CORES = ["0,1"]  # the benchmark machine's two cores (bench/README.md); --cores sets others
BYTES_PER_PIXEL = {"cry88": 2, "cry87": 2, "rgb556": 2, "rgb555": 2, "rgb888-68k": 4, "rgb888-gd": 4, "pal8": 1}
# A format that decodes some pictures' bytes exactly as the planted one does.
TWIN = {"cry88": "cry87", "rgb556": "rgb555"}


def run_json_lines(command):
    """Runs a command, pinned to two cores; its JSON lines and its wall time."""
    start = time.perf_counter()
    out = subprocess.run(["taskset", "-c", PINNED_CORES[0]] + command, capture_output=True, text=True, check=True)
    elapsed = time.perf_counter() - start
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()], elapsed


def picture_bytes(rom, picture):
    return rom[picture["rom_offset"] : picture["rom_offset"] + picture["bytes"]]


def decodes_alike_in_twin(rom, picture):
    """CrY 8-7 shows a CrY picture alike when every intensity is even; RGB 5-5-5
    a 5-5-6 one when every lowest green bit is 0."""
    return all(b % 2 == 0 for b in picture_bytes(rom, picture)[1::2])


def format_matches(result, picture, rom):
    if result["format"] == picture["format_name"]:
        return True
    return TWIN.get(picture["format_name"]) == result["format"] and decodes_alike_in_twin(rom, picture)


def result_span(result):
    """The ROM bytes a result covers."""
    bpp = BYTES_PER_PIXEL[result["format"]]
    first = result["offset"] // 3 * bpp
    return first, first + result["width"] * result["rows"] * bpp


def finds(result, picture, rom):
    """Exact width, the format (or its twin where alike), the first row within
    one row of the picture's first row or of its first non-plain row."""
    if result["width"] != picture["width"] or not format_matches(result, picture, rom):
        return False
    bpp = BYTES_PER_PIXEL[picture["format_name"]]
    start = result["offset"] // 3 * bpp
    for row in {0, picture["first_nonplain_row"]}:
        row_start = picture["rom_offset"] + row * picture["width"] * bpp
        if abs(start - row_start) <= picture["width"] * bpp:
            return True
    return False


def overlap(result, picture):
    first, end = result_span(result)
    return max(0, min(end, picture["rom_offset"] + picture["bytes"]) - max(first, picture["rom_offset"]))


def picture_under(result, pictures):
    """The index of the picture holding at least half of the result's bytes, or None."""
    first, end = result_span(result)
    for i, picture in enumerate(pictures):
        if 2 * overlap(result, picture) >= end - first:
            return i
    return None


def nearest_result(results, picture):
    """The reported result covering most of the picture, as text for a miss line."""
    best = max(range(len(results)), key=lambda i: overlap(results[i], picture), default=None)
    if best is None or overlap(results[best], picture) == 0:
        return "nothing on it in the top 20"
    r = results[best]
    bpp = BYTES_PER_PIXEL[picture["format_name"]]
    rows_off = (r["offset"] // 3 * BYTES_PER_PIXEL[r["format"]] - picture["rom_offset"]) / (picture["width"] * bpp)
    return f"#{best + 1} {r['format']} width {r['width']} rows {r['rows']} at row {rows_off:+.1f}"


def widths_first(cli, rom_path, picture, row):
    """Whether `widths` ranks the picture's width first at one of its rows; its time."""
    bpp = BYTES_PER_PIXEL[picture["format_name"]]
    offset = (picture["rom_offset"] // bpp + row * picture["width"]) * 3
    ranked, elapsed = run_json_lines(
        [cli, "widths", rom_path, "--format", str(picture["format"]), "--offset", str(offset),
         "--top", str(WIDTHS_TOP), "--json"]
    )
    return bool(ranked) and ranked[0]["width"] == picture["width"], elapsed


def new_tally():
    return {"planted": 0, "found": 0, "widths_first": 0, "widths_first_nonplain": 0,
            "reported": 0, "real": 0, "roms": 0, "by_kind": {}, "misses": [], "scan_s": [], "widths_s": [], "landing": {}}


def score_pictures(cli, rom_path, rom, truth, results, tally):
    for picture in truth["pictures"]:
        found = any(finds(r, picture, rom) for r in results[:TOP])
        at_top, t0 = widths_first(cli, rom_path, picture, 0)
        at_first, t1 = widths_first(cli, rom_path, picture, picture["first_nonplain_row"])
        tally["widths_s"] += [t0, t1]
        kind = tally["by_kind"].setdefault(picture["kind"], {"planted": 0, "found": 0, "widths_first": 0})
        for counts in (tally, kind):
            counts["planted"] += 1
            counts["found"] += found
            counts["widths_first"] += at_top
        tally["widths_first_nonplain"] += at_first
        if not found:
            tally["misses"].append(miss_line(rom_path, picture, results[:TOP]))


def miss_line(rom_path, picture, results):
    return (f"{os.path.basename(rom_path)}  {picture['package']}  {picture['source']}  {picture['kind']}  "
            f"{picture['format_name']}  {picture['width']}x{picture['height']} (first non-plain row "
            f"{picture['first_nonplain_row']})  best: {nearest_result(results, picture)}")


def score_shares(results, pictures, tally):
    """Real results in the top 20: each planted picture counted once, at its first result."""
    shown = set()
    for result in results[:TOP]:
        tally["reported"] += 1
        under = picture_under(result, pictures)
        if under is not None and under not in shown:
            shown.add(under)
            tally["real"] += 1


def evaluate_rom(cli, rom_path, tally):
    with open(rom_path, "rb") as f:
        rom = f.read()
    with open(rom_path[: -len(".rom")] + ".json", encoding="utf-8") as f:
        truth = json.load(f)
    results, elapsed = run_json_lines([cli, "scan", rom_path, "--top", str(TOP), "--json"])
    tally["scan_s"].append(elapsed)
    tally["roms"] += 1
    score_pictures(cli, rom_path, rom, truth, results, tally)
    score_shares(results, truth["pictures"], tally)
    score_landing(results, truth, tally)


def region_at(offset, truth):
    """What lies at a ROM byte: "picture" or the kind of filler."""
    for picture in truth["pictures"]:
        if picture["rom_offset"] <= offset < picture["rom_offset"] + picture["bytes"]:
            return "picture"
    for part in truth["fillers"]:
        if part["offset"] <= offset < part["offset"] + part["bytes"]:
            return part["kind"]
    return "?"


def score_landing(results, truth, tally):
    """Where each result of the top 20 lands, by the middle of its bytes."""
    for result in results[:TOP]:
        first, end = result_span(result)
        where = region_at((first + end) // 2, truth)
        tally["landing"][where] = tally["landing"].get(where, 0) + 1


def share(part, whole):
    return part / whole if whole else 0.0


def figures(tally):
    """The numbers printed and written for one set."""
    return {
        "seed": tally["seed"],
        "roms": tally["roms"],
        "planted": tally["planted"],
        "recall": share(tally["found"], tally["planted"]),
        "real_share_of_reported": share(tally["real"], tally["reported"]),
        "real_of_20_slots": share(tally["real"], TOP * tally["roms"]),
        "widths_rank1": share(tally["widths_first"], tally["planted"]),
        "widths_rank1_at_first_nonplain_row": share(tally["widths_first_nonplain"], tally["planted"]),
        "scan_seconds_median": statistics.median(tally["scan_s"]),
        "scan_seconds_slowest": max(tally["scan_s"]),
        "widths_seconds_median": statistics.median(tally["widths_s"]),
        "widths_seconds_slowest": max(tally["widths_s"]),
        "by_kind": {k: {"planted": v["planted"], "found": v["found"], "recall": share(v["found"], v["planted"]),
                        "widths_rank1": share(v["widths_first"], v["planted"])}
                    for k, v in sorted(tally["by_kind"].items())},
        "top20_lands_on": dict(sorted(tally["landing"].items(), key=lambda kv: -kv[1])),
        "misses": tally["misses"],
    }


def print_set(name, fig):
    print(f"== {name} (seed {fig['seed']}): {fig['roms']} ROMs, {fig['planted']} pictures")
    print(f"recall                      {fig['recall']:.3f}")
    print(f"real share of reported      {fig['real_share_of_reported']:.3f}")
    print(f"real of 20 slots            {fig['real_of_20_slots']:.3f}")
    print(f"widths rank-1 (first row)   {fig['widths_rank1']:.3f}")
    print(f"widths rank-1 (non-plain)   {fig['widths_rank1_at_first_nonplain_row']:.3f}")
    print(f"scan, 2 cores: median {fig['scan_seconds_median']:.3f} s, slowest {fig['scan_seconds_slowest']:.3f} s")
    print(f"widths: median {fig['widths_seconds_median'] * 1000:.1f} ms, slowest {fig['widths_seconds_slowest'] * 1000:.1f} ms")
    print(f"{'kind':<12}{'found':>7}{'planted':>9}{'recall':>8}{'widths1':>9}")
    for kind, k in fig["by_kind"].items():
        print(f"{kind:<12}{k['found']:>7}{k['planted']:>9}{k['recall']:>8.3f}{k['widths_rank1']:>9.3f}")
    print("top 20 lands on: " + ", ".join(f"{k} {v}" for k, v in fig["top20_lands_on"].items()))
    if isinstance(fig["misses"], int):
        print(f"misses: {fig['misses']} (not listed)")
    else:
        print(f"misses ({len(fig['misses'])}):")
        for line in fig["misses"]:
            print("  " + line)
    print()


def held_out_figures(fig):
    """The held-out set is reported, never studied: its misses are counted, not listed."""
    return {**fig, "misses": len(fig["misses"])}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("corpus")
    parser.add_argument("--cli", default="build/release/cartscope-cli")
    parser.add_argument("--json", metavar="FILE", help="also write the figures as JSON")
    parser.add_argument("--cores", default=PINNED_CORES[0],
                        help="the cores to pin to (taskset's list), so that runs side by side need not share two")
    args = parser.parse_args()
    PINNED_CORES[0] = args.cores

    tallies = {}
    for rom_path in sorted(glob.glob(os.path.join(args.corpus, "*.rom"))):
        with open(rom_path[: -len(".rom")] + ".json", encoding="utf-8") as f:
            truth = json.load(f)
        tally = tallies.setdefault(truth["set"], new_tally())
        tally["seed"] = truth["seed"]
        evaluate_rom(args.cli, rom_path, tally)
    if not tallies:
        print(f"no ROMs in {args.corpus}", file=sys.stderr)
        return 1
    results = {name: figures(tallies[name]) for name in ("tuning", "held-out") if name in tallies}
    if "held-out" in results:
        results["held-out"] = held_out_figures(results["held-out"])
    for name, fig in results.items():
        print_set(name, fig)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
