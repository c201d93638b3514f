#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace cartscope::support {

struct CliOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built cartscope-cli with `arguments`, nothing on its standard
// input, and collects its exit code and what it prints (through files in `dir`).
CliOutcome runCli(const TempDir& dir, std::vector<std::string> arguments);

}  // namespace cartscope::support
