#pragma once

#include <string>

namespace platform {

// True when the processor has the SSE4.2 instructions (the CRC32 instruction among them).
// Asked of the processor itself, once per call; cheap enough to call at start-up.
bool HasSse42();

// The vector instructions the hashes can use, each only where the system keeps the registers
// they need (XGETBV) as well: SSE4.1, AVX2, and AVX-512 with the forms for 128- and 256-bit
// registers (AVX512F and AVX512VL).
bool HasSse41();
bool HasAvx2();
bool HasAvx512Vl();

// How many processors the calling thread may use: those of its affinity mask (which the
// threads it starts inherit), fewer where the CPU quota of the process's control group allows
// less. At least 1; the count of online processors when the mask cannot be read. Asked anew
// on every call (a mask or a quota may change while the program runs); the control-group
// files are read below root, which ends with "/" (tests give a tree of their own).
int UsableProcessorCount(const std::string& root = "/");

// The CPU quota of the process's control group in processors: the quota over its period, of
// the group the process is in and of every group above it (cgroup v2 cpu.max; v1
// cpu.cfs_quota_us and cpu.cfs_period_us of the cpu controller), the smallest. 0 when no group
// sets one or none can be read. Read below root, which ends with "/".
double ControlGroupCpuLimit(const std::string& root = "/");

} // namespace platform
