/*
 * Tests the processor helpers: the feature checks against the compiler's own table on x86, the
 * control-group quota read from files below a fake root, and the usable processor count that caps
 * the affinity mask by that quota. TAffinity replaces the sched_getaffinity call through
 * TScopedSysCalls, so a mask can be faked or made to fail. The last test sets a real thread's mask
 * instead.
 */
#include "platform/Cpu.h"

#include "platform/SysCalls.h"
#include "tests/support/TempTree.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TTempTree;

#if defined(__x86_64__) || defined(__i386__)
// The compiler's own processor-feature table reads the same CPUID bit another way.
TEST(Cpu, FeatureAnswersAgreeWithTheCompilersFeatureTable)
{
    // Fills in the feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    EXPECT_EQ(platform::HasSse42(), __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_EQ(platform::HasSse41(), __builtin_cpu_supports("sse4.1") != 0);
    EXPECT_EQ(platform::HasAvx2(), __builtin_cpu_supports("avx2") != 0);
    // AVX-512VL is expected only when AVX-512F is present as well.
    EXPECT_EQ(platform::HasAvx512Vl(),
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0);
}
#endif

namespace {

// A machine whose affinity mask names the given processors, as the kernel answers: EINVAL
// for a mask smaller than the system's (here one of 4096 processors).
class TAffinity : public platform::TSysCalls {
public:
    // A non-zero error makes every call fail with that errno, however large the mask.
    explicit TAffinity(std::vector<int> processors, int error = 0)
        : FProcessors(std::move(processors))
        , FError(error)
    { }
    int SchedGetAffinity(pid_t, std::size_t size, cpu_set_t* mask) override
    {
        // Rejected calls count too, so a test can see that the mask was asked for again with a
        // larger size.
        ++Calls;
        if (FError != 0) {
            errno = FError;
            return -1;
        }
        // 4096 / 8 = 512 bytes, the size of a mask for 4096 processors. A cpu_set_t is smaller, so
        // a first call made with sizeof(cpu_set_t) gets EINVAL.
        if (size < 4096 / 8) {
            errno = EINVAL;
            return -1;
        }
        // Clears the whole buffer of the given size before setting bits, since the caller may pass
        // one larger than a cpu_set_t.
        std::memset(mask, 0, size);
        for (const int processor : FProcessors) {
            CPU_SET_S(std::size_t(processor), size, mask);
        }
        return 0;
    }
    int Calls = 0;

private:
    std::vector<int> FProcessors;
    int FError;
};

} // namespace

TEST(UsableProcessors, AreTheAffinityMaskLimitedByTheControlGroupQuota)
{
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files; // below the fake root
        double Limit;
    };
    // The limit is quota divided by period, so 250000 / 100000 gives 2.5. A nested group gives the
    // smallest value on its path: 150000 above 400000 gives 1.5. In the container case the listed
    // path has no folder below the fake root, so the top folder's 3.0 applies. A quota of -1,
    // "max", a damaged value or no file at all means no limit, shown as 0.
    const std::vector<TCase> cases = {
        {"no control group file", {}, 0.0},
        {"unified, no quota",
            {{"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n"}},
            0.0},
        {"unified, a quota of two and a half processors",
            {{"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "250000 100000\n"}},
            2.5},
        {"unified, the group above allows less",
            {{"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                {"sys/fs/cgroup/app.slice/cpu.max", "150000 100000\n"},
                {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "400000 100000\n"}},
            1.5},
        {"unified, a container whose own group is the top folder",
            {{"proc/self/cgroup", "0::/host/side/group\n"},
                {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
            3.0},
        {"version 1, cpu controller with cpuacct",
            {{"proc/self/cgroup", "5:memory:/x\n3:cpu,cpuacct:/docker/abc\n"},
                {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "50000\n"},
                {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
            0.5},
        {"version 1, no quota",
            {{"proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"},
                {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
                {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
            0.0},
        {"a damaged quota counts as none",
            {{"proc/self/cgroup", "0::/g\n"}, {"sys/fs/cgroup/g/cpu.max", "lots 100000\n"}}, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        for (const auto& [path, content] : c.Files) {
            tree.AddFile(path, content);
        }
        // The root is put in front of the proc and sys paths, so the fake tree stands in for the
        // real ones.
        EXPECT_DOUBLE_EQ(platform::ControlGroupCpuLimit(tree.Root()), c.Limit);

        // Five processors in a mask larger than a cpu_set_t: the quota, rounded up, when it is
        // smaller, and never less than one processor.
        TAffinity affinity({0, 3, 7, 1500, 4000});
        platform::TScopedSysCalls scope(affinity);
        // For example, 2.5 rounds up to 3 and min(5, 3) gives 3; 0.5 rounds up to 1; no limit
        // leaves the mask's 5.
        const int expected = c.Limit > 0.0 ? std::min(5, int(std::ceil(c.Limit))) : 5;
        EXPECT_EQ(platform::UsableProcessorCount(tree.Root()), expected);
        // More than one call shows the count did not stop when the small mask was rejected.
        EXPECT_GT(affinity.Calls, 1);
    }
}

// A failing mask falls back to the online processor count, at least 1.
TEST(UsableProcessors, AreTheOnlineProcessorsWhenTheMaskCannotBeRead)
{
    TTempTree tree;
    TAffinity broken({}, EPERM);
    platform::TScopedSysCalls scope(broken);
    EXPECT_EQ(platform::UsableProcessorCount(tree.Root()),
        std::max(1, int(::sysconf(_SC_NPROCESSORS_ONLN))));
}

TEST(UsableProcessors, FollowTheCallingThreadsAffinityMask)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &allowed)) {
            processors.push_back(processor);
        }
    }
    // An empty tree has no control-group file, so no quota caps the count.
    TTempTree noQuota;
    // Pins to one, two and three processors, or fewer when fewer are allowed.
    for (std::size_t count = 1; count <= std::min<std::size_t>(3, processors.size()); ++count) {
        int usable = 0;
        // A new thread, so that sched_setaffinity with pid 0 changes only that thread's mask. The
        // count must therefore come from the calling thread's mask.
        std::thread pinned([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t k = 0; k < count; ++k) {
                CPU_SET(processors[k], &mask);
            }
            // If pinning fails, usable stays 0 and the check below fails.
            if (::sched_setaffinity(0, sizeof mask, &mask) == 0) {
                usable = platform::UsableProcessorCount(noQuota.Root());
            }
        });
        pinned.join();
        EXPECT_EQ(usable, int(count));
    }
}
