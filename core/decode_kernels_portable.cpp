// No fast kernels: every format is decoded by its rule alone. Built on
// processors other than x86-64, and wherever CARTSCOPE_PORTABLE_DECODE is on.
#include "core/decode_kernels.h"

namespace cartscope::kernels {

const FastKernel cry88{nullptr, nullptr};
const FastKernel cry87{nullptr, nullptr};
const FastKernel rgb556{nullptr, nullptr};
const FastKernel rgb555{nullptr, nullptr};
const FastKernel rgb888For68k{nullptr, nullptr};
const FastKernel rgb888ForGpuDsp{nullptr, nullptr};
const FastKernel grey8{nullptr, nullptr};

}  // namespace cartscope::kernels
