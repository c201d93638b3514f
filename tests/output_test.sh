#!/usr/bin/env bash
# What cartscope-cli writes for people and scripts, read back by other
# programs: PNG pictures by ImageMagick, JSON lines by Python's json module,
# the HTML report of a scan by headless Chromium (each picture loaded at the
# region's width and rows; a screenshot is kept as report.png beside the
# test's build folder).
#
#     output_test.sh PATH/TO/cartscope-cli SCREENSHOT.png
set -euo pipefail

cli=$(realpath "$1")
screenshot=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    echo "output test: $*" >&2
    exit 1
}

# A ROM with two pictures among noise: a 320 x 200 plasma in RGB 5-5-6 and
# a 96 x 64 pattern in 32-bit 68k order.
python3 - <<'PY'
import math, random, struct
random.seed(5)
noise = lambda n: bytes(random.getrandbits(8) for _ in range(n))
rom = bytearray(noise(4096))
for y in range(200):
    for x in range(320):
        v = math.sin(x / 23) + math.sin(y / 17) + math.sin((x + y) / 29) + math.sin(math.hypot(x - 160, y - 100) / 13)
        t = (v + 4) / 8
        r = int(31 * (0.5 + 0.5 * math.sin(6.28 * t)))
        g = int(63 * (0.5 + 0.5 * math.sin(6.28 * t + 2.1)))
        b = int(31 * (0.5 + 0.5 * math.sin(6.28 * t + 4.2)))
        rom += struct.pack(">H", (r << 11) | (b << 6) | g)
rom += noise(30000)
while len(rom) % 4:
    rom += b"\0"
for y in range(64):
    for x in range(96):
        on = (x // 8 + y // 8) % 2
        rom += bytes([200 if on else 30, 40 + x, 0, 255 - 2 * y])
rom += noise(20000)
open("pictures.rom", "wb").write(rom)
open("bookmarks.txt", "wb").write(b"plasma - title\r\n6144\r\n320\r\n4\r\n1\r\n"
                                   b"caf\xe9 - raw label\r\n0\r\n64\r\n16\r\n2\r\n#END\r\n")
PY

# PNG: the same pixels as the BMP snapshot of the same view.
for format in rgb556 rgb888-68k cry88; do
    "$cli" render pictures.rom --format "$format" --offset 0x1800 --output view.bmp
    "$cli" render pictures.rom --format "$format" --offset 0x1800 --output view.PNG
    [[ $(file -b --mime-type view.PNG) == image/png ]] || fail "view.PNG is no PNG"
    convert view.bmp rgb:bmp.raw
    convert view.PNG rgb:png.raw
    cmp -s bmp.raw png.raw || fail "the PNG's pixels differ from the BMP's ($format)"
done
"$cli" render pictures.rom --bookmarks bookmarks.txt --output-dir shots --png
[[ -f shots/001-plasma---title.png && -f shots/002-caf----raw-label.png ]] || fail "render --png wrote: $(ls shots)"

# JSON lines parse, with the keys the README names; a label that is not
# UTF-8 comes back byte for byte from label_bytes.
"$cli" scan pictures.rom --json >scan.json
"$cli" widths pictures.rom --format rgb556 --offset 0x1800 --json >widths.json
"$cli" bookmarks bookmarks.txt --json >bookmarks.json
python3 - <<'PY'
import base64, json
def lines(name):
    with open(name, encoding="utf-8") as f:
        return [json.loads(line) for line in f]
scan = lines("scan.json")
assert scan, "scan found nothing"
for hit in scan:
    assert set(hit) == {"offset", "offset_hex", "format", "width", "rows", "score"}, hit
    assert int(hit["offset_hex"], 16) == hit["offset"], hit
widths = lines("widths.json")
assert widths[0]["width"] == 320 and set(widths[0]) == {"width", "score"}, widths[0]
books = lines("bookmarks.json")
assert books[0]["label"] == "plasma - title" and books[0]["offset"] == 6144, books[0]
assert base64.b64decode(books[1]["label_bytes"]) == b"caf\xe9 - raw label", books[1]
assert "label" not in books[1]
PY

# The report: every region's picture loads at its width and rows.
"$cli" scan pictures.rom --report report >scan.txt
"$cli" scan pictures.rom >plain.txt
cmp -s scan.txt plain.txt || fail "--report changed what scan prints"
[[ -f report/index.html ]] || fail "no report/index.html"
cat >harness.html <<'HTML'
<!DOCTYPE html>
<html><body><pre id="out">waiting</pre>
<iframe id="page" src="report/index.html" width="1000" height="800"></iframe>
<script>
document.getElementById("page").onload = () => {
  const page = document.getElementById("page").contentDocument;
  const lines = [];
  const check = () => {
    const images = [...page.images];
    if (images.some(img => !img.complete)) { setTimeout(check, 50); return; }
    for (const img of images.filter((_, i) => i % 2 == 0))
      lines.push(`${img.getAttribute("src")} ${img.naturalWidth}x${img.naturalHeight}`);
    document.getElementById("out").textContent = "LOADED\n" + lines.join("\n") + "\nEND";
  };
  check();
};
</script></body></html>
HTML
chromium_run() {
    timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --allow-file-access-from-files \
        --virtual-time-budget=10000 "$@" 2>/dev/null
}
chromium_run --dump-dom "file://$work/harness.html" >dom.html
loaded=$(sed -n '/LOADED/,/END/p' dom.html | grep '\.png ' || true)
expected=$(awk -F'\t' '{ printf "%03d.png %dx%d\n", NR, $3, $4 }' plain.txt)
[[ -n "$expected" ]] || fail "the scan found nothing to report"
[[ "$loaded" == "$expected" ]] || fail "pictures loaded:
$loaded
expected:
$expected"
chromium_run --window-size=1000,1400 --screenshot="$screenshot" "file://$work/report/index.html" >/dev/null
[[ -s "$screenshot" ]] || fail "no screenshot of the report"
echo "output test: passed"
