#pragma once

#include <string>

namespace cartscope::bench {

// A benchmark's time is judged against another benchmark of the same run, its
// floor: time / floor must be at most `target`.
void compareWithFloor(const std::string& benchmark, const std::string& floor, double target);

}  // namespace cartscope::bench
