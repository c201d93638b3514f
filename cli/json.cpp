/*
 * Builds the pieces of text that the commands print: JSON string literals, offsets in hexadecimal
 * and base64. The functions share no state and can be chained, as for a label that is not UTF-8,
 * whose base64 form is then quoted by jsonString.
 */
#include "cli/json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace cartscope::cli {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as
            // negative and be escaped instead of copied.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string hexOffset(std::uint32_t offset)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", offset);
    return text;
}

std::string base64(std::string_view bytes)
{
    constexpr std::string_view DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        // A group of count bytes gives count + 1 digits, then padding: the single byte 0x4D makes
        // the group 0x4D0000, digits 19 and 16, so "TQ==".
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= count ? DIGITS[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}

}  // namespace cartscope::cli
