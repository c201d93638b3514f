// The view with any offset, width, format and zoom over a small ROM image:
// decoding, composing, the readouts, the presentation arithmetic and the
// right-button pick, through one Viewer made at the start (it holds 16 MiB).
//
// Input, little-endian, missing bytes read as zero:
//    0  skad (4 bytes)       4  width (4)         8  format (2)      10  zoom (4)
//   14  pick x (4, signed)  18  pick y (4)       22  the decodable format shown before, by index (1)
//   23  ROM length (4: below 64 KiB, or with the top bit set, 4 MiB +- 4 KiB)
//   27  how the view is set (1)
//   28  ROM pattern: the ROM file is these bytes over and over, to its length
//
// Properties:
//  - the decoded data are the plain decoding of the ROM's first 4 MiB, zero
//    after; the limit is three bytes per whole pixel, and a format without a
//    decoder leaves the data black and the limit of the format before;
//  - the Frame is the plain composition of the state, after every change;
//  - the readouts read back as the offset and the width;
//  - the part of the Frame that the view magnifies is inside it and fills the
//    view as far as whole magnified pixels do;
//  - a pick inside the view sets the width to the Frame column under it, and
//    one outside changes nothing.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/compose.h"
#include "fuzz_check.h"
#include "plain_view.h"
#include "viewer/controls.h"
#include "viewer/viewer.h"

namespace {

using namespace cartscope;

constexpr std::uint16_t DECODABLE[] = {FMT_CRY_8_8,       FMT_CRY_8_7,      FMT_RGB_5_5_6, FMT_RGB_5_5_5,
                                       FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD, FMT_PAL_8};

// What the core shows, kept for the checks.
class RecordingWindow final : public NoWindow {
public:
    int shown = 0;
    std::string offsetReadout;
    std::string widthReadout;

    void showFrame() override { ++shown; }
    void setOffsetReadout(const std::string& text) override { offsetReadout = text; }
    void setWidthReadout(const std::string& text) override { widthReadout = text; }
};

struct Input {
    std::uint32_t skad, width;
    std::uint16_t format;
    std::uint32_t zoom;
    std::int32_t x, y;
    std::uint16_t earlierFormat;
    std::uint32_t romLength;
    std::uint8_t mode;
    std::vector<std::uint8_t> pattern;
};

Input readInput(const std::uint8_t* data, std::size_t size)
{
    const auto le = [&](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(at + i < size ? data[at + i] : 0) << (8 * i);
        return value;
    };
    Input in;
    in.skad = le(0, 4);
    in.width = le(4, 4);
    in.format = static_cast<std::uint16_t>(le(8, 2));
    in.zoom = le(10, 4);
    in.x = static_cast<std::int32_t>(le(14, 4));
    in.y = static_cast<std::int32_t>(le(18, 4));
    in.earlierFormat = DECODABLE[le(22, 1) % std::size(DECODABLE)];
    // Mostly small; with the top bit, within 4 KiB of the 4 MiB that are read.
    const std::uint32_t length = le(23, 4);
    in.romLength = length & 0x80000000u ? romsize - 4096 + (length & 0x7FFFFFFFu) % 8193 : length % 65537;
    in.mode = static_cast<std::uint8_t>(le(27, 1) % 3);
    if (size > 28)
        in.pattern.assign(data + 28, data + size);
    return in;
}

// Copies the first `period` bytes of `bytes` over and over to its end.
void repeatStart(std::span<std::uint8_t> bytes, std::size_t period)
{
    std::size_t done = std::min(period, bytes.size());
    while (done < bytes.size()) {
        const std::size_t n = std::min(done, bytes.size() - done);  // `done` stays a multiple of `period`
        std::memcpy(bytes.data() + done, bytes.data(), n);
        done += n;
    }
}

// Fills `bytes` with the first bytes of the ROM file the input describes.
void fillRom(const Input& in, std::span<std::uint8_t> bytes)
{
    if (bytes.empty())
        return;
    std::memset(bytes.data(), 0, bytes.size());
    if (in.pattern.empty())
        return;
    std::memcpy(bytes.data(), in.pattern.data(), std::min(bytes.size(), in.pattern.size()));
    repeatStart(bytes, in.pattern.size());
}

// The ROM file lives in memory; the viewer opens it by its /proc name.
class RomFile {
public:
    RomFile() : fd_(::memfd_create("cartscope-fuzz-rom", MFD_CLOEXEC))
    {
        FUZZ_CHECK(fd_ >= 0, "memfd_create: %s", std::strerror(errno));
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& path() const { return path_; }

    void write(std::span<const std::uint8_t> bytes)
    {
        FUZZ_CHECK(::ftruncate(fd_, 0) == 0, "ftruncate: %s", std::strerror(errno));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            FUZZ_CHECK(written > 0, "pwrite: %s", std::strerror(errno));
            done += static_cast<std::size_t>(written);
        }
    }

private:
    int fd_;
    std::string path_;
};

// The decoded data and limit the viewer must hold after showing the input's
// earlier format and then its format.
struct Expected {
    std::vector<std::uint8_t> conv;
    std::uint32_t limit = 0;
};

// `rom`: the ROM file's bytes.
void computeExpected(const Input& in, std::span<const std::uint8_t> rom, Expected& expected)
{
    expected.conv.resize(DECODED_CAPACITY);
    std::memset(expected.conv.data(), 0, expected.conv.size());
    const std::uint32_t each = plain::sourceBytes(in.format);
    expected.limit = 3 * (romsize / (each != 0 ? each : plain::sourceBytes(in.earlierFormat)));
    if (each == 0 || in.pattern.empty())
        return;  // no decoder, or only zero bytes: black

    // The ROM repeats its pattern, so its whole pixels repeat every `period`:
    // those are decoded one by one and then copied. The pixel cut by the end of
    // the ROM, if any, is decoded with the zeros that follow.
    const std::size_t length = std::min<std::size_t>(rom.size(), romsize);
    const std::size_t period = in.pattern.size() / std::gcd(in.pattern.size(), std::size_t{each});
    const std::size_t whole = length / each;
    const std::vector<std::uint8_t> first = plain::decodePrefix(in.format, rom.first(std::min(period, whole) * each));
    std::copy(first.begin(), first.end(), expected.conv.begin());
    repeatStart(std::span(expected.conv).first(3 * whole), 3 * period);
    if (length % each != 0) {
        const std::vector<std::uint8_t> last = plain::decodePrefix(in.format, rom.subspan(whole * each, length % each));
        std::copy(last.begin(), last.end(), expected.conv.begin() + 3 * whole);
    }
}

// Whether two inputs give the same ROM and the same decoded data.
bool sameData(const Input& a, const Input& b)
{
    return a.romLength == b.romLength && a.pattern == b.pattern && a.earlierFormat == b.earlierFormat &&
           a.format == b.format;
}

struct Fixture {
    Viewer viewer;
    RecordingWindow window;
    RomFile rom;
    std::vector<std::uint8_t> romBytes;
    Expected data;  // for the ROM of `dataOf`
    std::optional<Input> dataOf;
    Fixture() { viewer.setWindow(window); }
};

Fixture& fixture()
{
    static Fixture* shared = new Fixture;  // kept for the whole run
    return *shared;
}

void checkFrame(Viewer& viewer, const Expected& data, const char* when)
{
    static std::vector<std::uint8_t> picture(std::size_t{plain::COLUMNS} * plain::ROWS * 3);
    const std::span<const std::uint8_t> conv = data.conv;
    plain::composeViewInto([conv](std::uint32_t position) { return conv[position]; }, data.limit, viewer.state.skad,
                           viewer.state.width, picture);
    const auto difference = plain::firstDifference(picture, viewer.frame().bytes());
    FUZZ_CHECK(!difference, "%s, skad %u width %u: %s", when, viewer.state.skad, viewer.state.width,
               difference->c_str());
}

void checkReadouts(const Viewer& viewer, const RecordingWindow& window)
{
    char* end = nullptr;
    const unsigned long offset = std::strtoul(window.offsetReadout.c_str(), &end, 16);
    FUZZ_CHECK(!window.offsetReadout.empty() && *end == '\0' && offset == viewer.state.skad,
               "offset readout \"%s\" for %u", window.offsetReadout.c_str(), viewer.state.skad);
    const long long width = std::strtoll(window.widthReadout.c_str(), &end, 10);
    FUZZ_CHECK(!window.widthReadout.empty() && *end == '\0' && static_cast<std::uint32_t>(width) == viewer.state.width,
               "width readout \"%s\" for %u", window.widthReadout.c_str(), viewer.state.width);
}

void checkPresentation(std::uint32_t zoom)
{
    const BlitSource source = blitSource(zoom);
    const std::uint64_t scale = zoom == 0 ? 1 : zoom;
    FUZZ_CHECK(source.scale == scale, "zoom %u magnifies %u times", zoom, source.scale);
    FUZZ_CHECK(source.width <= plain::COLUMNS && source.height <= plain::ROWS, "zoom %u shows %u x %u", zoom,
               source.width, source.height);
    // As many whole magnified pixels as fit in the view, and no more.
    FUZZ_CHECK(source.width * scale <= control::VIEW_WIDTH && (source.width + 1) * scale > control::VIEW_WIDTH,
               "zoom %u: %u columns", zoom, source.width);
    FUZZ_CHECK(source.height * scale <= control::VIEW_HEIGHT && (source.height + 1) * scale > control::VIEW_HEIGHT,
               "zoom %u: %u rows", zoom, source.height);
}

void checkPick(Viewer& viewer, RecordingWindow& window, const Expected& data, std::int32_t x, std::int32_t y)
{
    const ViewerState before = viewer.state;
    const int shownBefore = window.shown;
    viewer.pickWidth(x, y);

    const bool inside = x > 0 && x <= control::VIEW_WIDTH && y > 0 && y < control::VIEW_HEIGHT;
    if (!inside) {
        FUZZ_CHECK(viewer.state == before && window.shown == shownBefore, "a pick at %d,%d outside was taken", x, y);
        return;
    }
    const BlitSource source = blitSource(before.zoom);
    const std::uint64_t column = viewer.state.width;
    FUZZ_CHECK(column * source.scale <= static_cast<std::uint64_t>(x) &&
                   static_cast<std::uint64_t>(x) < (column + 1) * source.scale,
               "a pick at x %d with zoom %u gave width %u", x, before.zoom, viewer.state.width);
    FUZZ_CHECK(column <= source.width, "a pick gave width %u beyond the %u columns shown", viewer.state.width,
               source.width);
    ViewerState rest = viewer.state;
    rest.width = before.width;
    FUZZ_CHECK(rest == before, "a pick changed more than the width");
    FUZZ_CHECK(window.shown == shownBefore + 1, "a pick was not shown");
    checkFrame(viewer, data, "after a pick");
    checkReadouts(viewer, window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input in = readInput(data, size);
    Fixture& f = fixture();
    Viewer& viewer = f.viewer;

    // Load the ROM while the earlier format is shown, then show this format.
    // Inputs that differ only in the view reuse the data of the one before.
    if (!f.dataOf || !sameData(*f.dataOf, in)) {
        f.romBytes.resize(in.romLength);
        fillRom(in, f.romBytes);
        f.rom.write(f.romBytes);
        viewer.state = ViewerState{};
        viewer.state.format = in.earlierFormat;
        const FileResult loaded = viewer.loadRom(f.rom.path());
        FUZZ_CHECK(!loaded, "loading failed: %s", loaded->message().c_str());
        viewer.state.format = in.format;
        viewer.make_conv();
        computeExpected(in, f.romBytes, f.data);
        f.dataOf = in;
    }
    const Expected& expected = f.data;
    const int shownBefore = f.window.shown;

    switch (in.mode) {
    case 0:  // set directly, as the command-line renderer does
        viewer.state = ViewerState{in.skad, in.width, in.format, in.zoom};
        viewer.ref();
        break;
    case 1:  // a bookmark chosen from the list: decodes again
        viewer.applyBook(book{"fuzz", in.skad, in.width, in.format, in.zoom});
        FUZZ_CHECK((viewer.state == ViewerState{in.skad, in.width, in.format, in.zoom}), "the bookmark's view differs");
        break;
    default:  // the two sliders, moved to any position
        viewer.state.zoom = in.zoom;
        viewer.setWidthFromSlider(in.width);
        FUZZ_CHECK(viewer.state.width == (in.width & 0xFFFF), "width slider %u gave %u", in.width, viewer.state.width);
        viewer.setOffsetFromSlider(in.skad % 101);
        break;
    }
    FUZZ_CHECK(f.window.shown > shownBefore, "the view was not shown");

    FUZZ_CHECK(viewer.limit() == expected.limit, "limit %u, expected %u", viewer.limit(), expected.limit);
    const auto conv = viewer.conv();
    FUZZ_CHECK(conv.size() == expected.conv.size() && std::memcmp(conv.data(), expected.conv.data(), conv.size()) == 0,
               "the decoded data differ from the plain decoding (format %u)", in.format);
    if (in.mode == 2)
        FUZZ_CHECK(viewer.state.skad <= viewer.limit(), "the offset slider went past the data: %u of %u",
                   viewer.state.skad, viewer.limit());

    checkFrame(viewer, expected, "after setting the view");
    checkReadouts(viewer, f.window);
    checkPresentation(in.zoom);
    checkPick(viewer, f.window, expected, in.x, in.y);
    return 0;
}
