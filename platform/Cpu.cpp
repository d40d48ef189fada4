#include "platform/Cpu.h"

#include "platform/PathText.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

namespace {

#if defined(__x86_64__) || defined(__i386__)
struct TCpuid {
    unsigned Eax = 0;
    unsigned Ebx = 0;
    unsigned Ecx = 0;
    unsigned Edx = 0;
};

// CPUID of the leaf and subleaf; all zero when the processor has no such leaf.
TCpuid Cpuid(unsigned leaf, unsigned subleaf = 0)
{
    TCpuid result;
    if (__get_cpuid_count(leaf, subleaf, &result.Eax, &result.Ebx, &result.Ecx, &result.Edx) == 0) {
        return {};
    }
    return result;
}

// The register states the system saves and restores (XCR0), or 0 when it says nothing of them
// (no OSXSAVE): then no AVX register may be used.
std::uint64_t SavedRegisterStates()
{
    if ((Cpuid(1).Ecx & (1u << 27)) == 0) {
        return 0;
    }
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t(high) << 32) | low;
}

// SSE and AVX (XMM and YMM) states; with AVX-512 the opmask and both halves of ZMM as well.
constexpr std::uint64_t AvxStates = 0x6;
constexpr std::uint64_t Avx512States = 0xE6;
#endif

} // namespace

bool HasSse42()
{
#if defined(__x86_64__) || defined(__i386__)
    // Leaf 1 reports the feature flags; SSE4.2 is bit 20 of ECX.
    return (Cpuid(1).Ecx & (1u << 20)) != 0;
#else
    return false;
#endif
}

bool HasSse41()
{
#if defined(__x86_64__) || defined(__i386__)
    return (Cpuid(1).Ecx & (1u << 19)) != 0;
#else
    return false;
#endif
}

bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // AVX (leaf 1, ECX bit 28) with its states kept, and AVX2 (leaf 7, EBX bit 5).
    return (Cpuid(1).Ecx & (1u << 28)) != 0 && (SavedRegisterStates() & AvxStates) == AvxStates &&
        Cpuid(0).Eax >= 7 && (Cpuid(7).Ebx & (1u << 5)) != 0;
#else
    return false;
#endif
}

bool HasAvx512Vl()
{
#if defined(__x86_64__) || defined(__i386__)
    // AVX512F (leaf 7, EBX bit 16) and AVX512VL (bit 31), with their states kept.
    if (!HasAvx2() || (SavedRegisterStates() & Avx512States) != Avx512States) {
        return false;
    }
    const unsigned features = Cpuid(7).Ebx;
    return (features & (1u << 16)) != 0 && (features & (1u << 31)) != 0;
#else
    return false;
#endif
}

namespace {

// The processors of the calling thread's affinity mask; 0 when the mask cannot be read. The
// mask grows until it is as large as the system's (a machine may have more than the 1024
// processors of a cpu_set_t).
int AffinityCount()
{
    constexpr std::size_t WordBits = 8 * sizeof(unsigned long);
    for (std::size_t processors = 1024; processors <= (std::size_t(1) << 22); processors *= 2) {
        std::vector<unsigned long> mask(processors / WordBits, 0);
        const std::size_t size = mask.size() * sizeof(unsigned long);
        if (Sys().SchedGetAffinity(0, size, reinterpret_cast<cpu_set_t*>(mask.data())) == 0) {
            int count = 0;
            for (const unsigned long word : mask) {
                count += std::popcount(word);
            }
            return count;
        }
        if (errno != EINVAL) {
            return 0;
        }
    }
    return 0;
}

bool ParseNumber(std::string_view text, std::int64_t& value)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The quota of one group in processors, or 0 when it sets none: cpu.max holds "QUOTA PERIOD"
// or "max PERIOD" (cgroup v2); the v1 controller keeps the two in files of their own, with
// -1 for no quota.
double GroupLimit(const std::string& folder, bool unified)
{
    std::string text;
    std::int64_t quota = 0;
    std::int64_t period = 0;
    if (unified) {
        if (ReadTextFile(folder + "cpu.max", text)) {
            return 0.0;
        }
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos ||
            !ParseNumber(std::string_view(text).substr(0, blank), quota) ||
            !ParseNumber(std::string_view(text).substr(blank + 1), period)) {
            return 0.0; // "max": no quota
        }
    } else {
        std::string periodText;
        if (ReadTextFile(folder + "cpu.cfs_quota_us", text) || !ParseNumber(text, quota) ||
            ReadTextFile(folder + "cpu.cfs_period_us", periodText) ||
            !ParseNumber(periodText, period)) {
            return 0.0;
        }
    }
    return quota > 0 && period > 0 ? double(quota) / double(period) : 0.0;
}

// The smallest quota from the group's folder up to the hierarchy's top folder (both ending
// with "/"), or 0 when none sets one.
double SmallestLimitUpFrom(const std::string& top, std::string folder, bool unified)
{
    double smallest = 0.0;
    for (;;) {
        const double limit = GroupLimit(folder, unified);
        if (limit > 0.0 && (smallest == 0.0 || limit < smallest)) {
            smallest = limit;
        }
        if (folder.size() <= top.size()) {
            return smallest;
        }
        folder = WithTrailingSlash(ParentFolder(folder));
    }
}

} // namespace

double ControlGroupCpuLimit(const std::string& root)
{
    std::string groups;
    if (ReadTextFile(root + "proc/self/cgroup", groups)) {
        return 0.0;
    }
    // One line a hierarchy: "ID:CONTROLLERS:PATH"; the unified hierarchy has ID 0 and no
    // controllers, a v1 hierarchy of the cpu controller names "cpu" among its controllers.
    double smallest = 0.0;
    std::string_view rest(groups);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        bool unified = false;
        std::vector<std::string> tops;
        if (line.substr(0, first) == "0" && controllers.empty()) {
            unified = true;
            tops.push_back(root + "sys/fs/cgroup/");
        } else {
            bool cpu = false;
            for (std::string_view list = controllers; !list.empty();) {
                const std::size_t comma = list.find(',');
                cpu = cpu || list.substr(0, comma) == "cpu";
                list =
                    comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
            if (!cpu) {
                continue;
            }
            tops.push_back(root + "sys/fs/cgroup/" + std::string(controllers) + "/");
            tops.push_back(root + "sys/fs/cgroup/cpu/");
        }
        for (const std::string& top : tops) {
            std::string folder =
                WithTrailingSlash(top + std::string(path.substr(path.starts_with("/") ? 1 : 0)));
            // In a container the path may name a group of the host that is not mounted
            // here: the top folder is then the container's own group.
            struct statx facts { };
            if (Sys().Statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE, &facts) != 0) {
                folder = top;
                if (Sys().Statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE, &facts) != 0) {
                    continue;
                }
            }
            const double limit = SmallestLimitUpFrom(top, folder, unified);
            if (limit > 0.0 && (smallest == 0.0 || limit < smallest)) {
                smallest = limit;
            }
            break;
        }
    }
    return smallest;
}

int UsableProcessorCount(const std::string& root)
{
    int count = AffinityCount();
    if (count <= 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? int(std::min<long>(online, 1 << 20)) : 1;
    }
    const double limit = ControlGroupCpuLimit(root);
    if (limit > 0.0) {
        count = std::min(count, int(std::min(std::ceil(limit), double(1 << 20))));
    }
    return std::max(1, count);
}

} // namespace platform
