#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_error.h"
#include "scan/image_scan.h"

namespace cartscope::cli {

// Writes the report of a scan into the folder `folder` (made if missing):
// "index.html", one static page with its style inline, and "NNN.png" for
// the NNN-th region, the region itself at its width and all of its rows,
// decoded as the view decodes it. `romPath` is the file as named on the
// command line, `rom` the 4 MiB the scan looked at.
FileResult writeScanReport(const std::string& folder, const std::string& romPath, std::span<const std::uint8_t> rom,
                           const std::vector<ImageHit>& hits);

}  // namespace cartscope::cli
