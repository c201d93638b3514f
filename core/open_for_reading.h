#pragma once

#include <string>

namespace cartscope {

// Opens `path` for reading and returns the descriptor, or -1 with errno set.
// Opening a pipe does not wait for a writer; reading then waits for data as
// usual and ends at once if nobody writes.
int openForReading(const std::string& path);

}  // namespace cartscope
