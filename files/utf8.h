#pragma once

#include <cstddef>
#include <string_view>

namespace cartscope {

// The length of the longest prefix of `text` within `limit` bytes that ends
// between characters: a well-formed UTF-8 character is never split. Bytes
// that do not form one count as characters of one byte.
std::size_t utf8CutPoint(std::string_view text, std::size_t limit);

// Whether `text` is well-formed UTF-8 throughout.
bool isUtf8(std::string_view text);

}  // namespace cartscope
