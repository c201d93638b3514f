/*
 * Walks text from its start one character at a time, both to check it and to find where it may be
 * cut. Both public functions step by the same helper, which gives 1 for ASCII and for a byte that
 * begins nothing valid. The check therefore looks at the byte again to tell the two apart, while
 * the cut treats them alike.
 */
#include "files/utf8.h"

namespace cartscope {
namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool inRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character at `at`, or 1 when the byte
// there is ASCII or does not start one (such bytes stand alone).
std::size_t utf8CharLength(std::string_view text, std::size_t at)
{
    const auto byteAt = [&](std::size_t i) -> unsigned char {
        // Past the end reads as 0, which fits no range below, so a character truncated by the end
        // gives 1.
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    const unsigned char lead = byteAt(at);
    const unsigned char second = byteAt(at + 1);

    std::size_t length = 1;
    bool secondFits = false;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
        secondFits = isContinuation(second);
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        // The narrower ranges shut out overlong forms after E0 and surrogates after ED: ED A0 80
        // (U+D800) fails because A0 is above 9F.
        secondFits = lead == 0xE0   ? inRange(second, 0xA0, 0xBF)
                     : lead == 0xED ? inRange(second, 0x80, 0x9F)
                                    : isContinuation(second);
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        secondFits = lead == 0xF0   ? inRange(second, 0x90, 0xBF)
                     : lead == 0xF4 ? inRange(second, 0x80, 0x8F)
                                    : isContinuation(second);
    }
    if (length == 1 || !secondFits)
        return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byteAt(at + i)))
            return 1;
    }
    return length;
}

}  // namespace

bool isUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharLength(text, at);
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at += length;
    }
    return true;
}

std::size_t utf8CutPoint(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = 0;
    while (cut < limit) {
        const std::size_t next = cut + utf8CharLength(text, cut);
        // For "abc", C3, A9 and limit 4, the cut stops at 3 because the next would be 5.
        if (next > limit)
            break;
        cut = next;
    }
    return cut;
}

}  // namespace cartscope
