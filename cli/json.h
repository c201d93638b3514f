#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writing JSON lines: every string goes through `jsonString`.
namespace cartscope::cli {

// `text`, well-formed UTF-8, as a JSON string with its quotes: the quote,
// the backslash and the control characters escaped.
std::string jsonString(std::string_view text);

// An offset as the commands print it: "0x" and capital hexadecimal digits.
std::string hexOffset(std::uint32_t offset);

// `bytes` in base64 (RFC 4648, with padding), for bytes that are no text.
std::string base64(std::string_view bytes);

}  // namespace cartscope::cli
