#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/file_error.h"

namespace cartscope {

// What a write may go to: any file that can be written, or a regular file only.
enum class WriteTarget { AnyFile, RegularFile };

// Writes `parts`, one after the other, as the whole content of `path`. A
// regular file (or a new one) is written under a temporary name in the same
// folder and renamed over `path` only when complete, so a failure leaves the
// previous file whole and no partial file behind. Anything else (a device, a
// pipe) is written in place for AnyFile, and refused before anything is
// written for RegularFile. A pipe that nobody reads is an error, not a wait.
// `action` heads the error.
FileResult writeFileAtomically(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> parts,
                               const std::string& action, WriteTarget kind = WriteTarget::AnyFile);

}  // namespace cartscope
