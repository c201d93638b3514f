#pragma once

// The families of formats that the scan searches, and the searches a scan
// makes: one for each family with a format asked for.

#include <cstdint>
#include <vector>

#include "core/pixel_format.h"

namespace cartscope::scan {

// Formats that decode the same bytes per pixel in nearly the same way are
// searched once; which of them fits is decided from the bits they differ in.
struct Family {
    std::uint16_t members[2];

    constexpr bool has(std::uint16_t format) const { return format == members[0] || format == members[1]; }
};
inline constexpr Family FAMILIES[] = {
    {{FMT_CRY_8_8, FMT_CRY_8_7}},
    {{FMT_RGB_5_5_6, FMT_RGB_5_5_5}},
    {{FMT_RGB_8_8_8_68K, FMT_RGB_8_8_8_GD}},
    {{FMT_PAL_8, 0}},
};
inline constexpr const Family& CRY = FAMILIES[0];
inline constexpr const Family& RGB_5_5_X = FAMILIES[1];

// The search of one family, as one worker's task.
struct FamilyTask {
    std::uint16_t searched = 0;
    std::uint16_t alternative = 0;  // the other member, when it was asked for too
    std::uint32_t sourceBytes = 0;
};

// The families to search for `formats` (empty: every format with a decoder),
// one task each, the biggest searches first.
std::vector<FamilyTask> familyTasks(const std::vector<std::uint16_t>& formats);

// Whether two formats are of one family.
bool sameFamily(std::uint16_t a, std::uint16_t b);

}  // namespace cartscope::scan
