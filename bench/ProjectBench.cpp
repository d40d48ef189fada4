// Saving and opening a project of many files: the project writer and reader with the look-up of
// every file that opening makes. Makes the files (tiny, a thousand a folder) in a temporary
// folder, lists them as a scan does (groups of two, every other file checked), then saves the
// project and opens it again, several rounds, and prints the median times and the most memory
// an opening took above what the program held before it (the peak resident size, VmHWM, set
// back before each opening). Run by hand:
//   pairloom-project-bench [files] [rounds]
// With "rubbish", opens a file of the given size in MiB that begins as a project does (a byte
// count that fits, the scrambler's prefix) and then holds zero bytes, as a damaged or foreign
// file may, and prints how long the refusal took, its text and the memory it took:
//   pairloom-project-bench rubbish [MiB]

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYGlobals.h"
#include "platform/DirList.h"
#include "platform/FindRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int FilesPerFolder = 1000;

// count files of a few bytes each, the first and second of each pair with the same bytes.
void MakeFiles(const fs::path& root, int count)
{
    fs::remove_all(root);
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / FilesPerFolder));
        if (i % FilesPerFolder == 0) {
            fs::create_directories(folder);
        }
        std::ofstream(folder / ("file " + std::to_string(i) + ".dat"), std::ios::binary)
            << "pair " << i / 2 << "\n";
    }
}

// The results a scan of the files gives: the files in listing order, two a group.
std::unique_ptr<TDFinder> ListFiles(const fs::path& root)
{
    auto finder = std::make_unique<TDFinder>();
    std::vector<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        folders.push_back(entry.path().string());
    }
    std::sort(folders.begin(), folders.end());
    TDGroup* group = nullptr;
    for (const std::string& folder : folders) {
        std::vector<platform::TFindRecord> records;
        platform::ListDirectory(folder, records);
        for (const platform::TFindRecord& record : records) {
            if (group == nullptr || group->Count() == 2) {
                auto added = std::make_unique<TDGroup>();
                added->GroupNumber = finder->Groups.Count() + 1;
                group = finder->Groups.Add(std::move(added));
            }
            TDImage* image = finder->Files.Add(std::make_unique<TDImage>(folder + "/", record));
            image->CheckState = group->Count() == 0 ? 0 : 2;
            image->Similarity = 1.0f;
            image->Group = group;
            group->Add(image);
        }
        finder->Folders.push_back({folder + "/", 0});
    }
    finder->FileCount = finder->Files.Count();
    return finder;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return -1;
}

// Sets the peak resident size back to the present one, so that VmHWM afterwards is the peak of
// what comes next.
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Opens the file and says how long it took, the most memory it took (above what was held before)
// and how it ended.
bool OpenMeasured(const std::string& path, double& seconds, long& peakKiB, std::int32_t& files,
    std::string& errorText)
{
    TProject project;
    TDFinder finder;
    TSettings settings = TSettings::Defaults();
    ResetPeakMemory();
    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool opened = project.Open(path, finder, settings, errorText);
    seconds = Seconds(start);
    peakKiB = StatusKiB("VmHWM") - before;
    files = finder.Files.Count();
    return opened;
}

// The rubbish mode: a file of mib MiB with a byte count that fits, the prefix, then zeros.
int OpenRubbish(int mib)
{
    const fs::path path =
        fs::temp_directory_path() / ("pairloom-rubbish-" + std::to_string(::getpid()) + ".twrk");
    const std::uint64_t size = std::uint64_t(mib) << 20;
    const std::uint32_t count = std::uint32_t(size - 4);
    {
        std::ofstream out(path, std::ios::binary);
        char head[4];
        for (int k = 0; k < 4; ++k) {
            head[k] = char((count >> (8 * k)) & 0xFFu);
        }
        out.write(head, 4);
        out << ScramblePrefix;
    }
    fs::resize_file(path, size); // sparse: zeros that take no room on the disk
    double seconds = 0.0;
    long peak = 0;
    std::int32_t files = 0;
    std::string errorText;
    const bool opened = OpenMeasured(path.string(), seconds, peak, files, errorText);
    fs::remove(path);
    for (char& c : errorText) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::printf("rubbish of %d MiB: %s in %.3f s, peak memory +%ld KiB: %s\n", mib,
        opened ? "opened" : "refused", seconds, peak, errorText.c_str());
    return opened ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "rubbish") == 0) {
        return OpenRubbish(argc > 2 ? std::atoi(argv[2]) : 1024);
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path base =
        fs::temp_directory_path() / ("pairloom-project-bench-" + std::to_string(::getpid()));
    MakeFiles(base / "files", count);
    const std::unique_ptr<TDFinder> scanned = ListFiles(base / "files");
    const std::string path = (base / "results.twrk").string();
    const TSettings settings = TSettings::Defaults();

    std::vector<double> saves;
    std::vector<double> opens;
    long peak = 0;
    std::int32_t read = 0;
    for (int round = 0; round < rounds; ++round) {
        TProject project;
        std::string errorText;
        auto start = std::chrono::steady_clock::now();
        if (!project.SaveAs(path, *scanned, settings, errorText)) {
            std::fprintf(stderr, "%s\n", errorText.c_str());
            return 1;
        }
        saves.push_back(Seconds(start));

        double seconds = 0.0;
        long roundPeak = 0;
        if (!OpenMeasured(path, seconds, roundPeak, read, errorText)) {
            std::fprintf(stderr, "%s\n", errorText.c_str());
            return 1;
        }
        opens.push_back(seconds);
        peak = std::max(peak, roundPeak);
    }
    std::printf("%d files (%d read back), project file %.1f MB: save %.3f s, open %.3f s "
                "(medians of %d rounds), open's peak memory +%.1f MB\n",
        scanned->Files.Count(), read, double(fs::file_size(path)) / 1e6, Median(saves),
        Median(opens), rounds, double(peak) * 1024.0 / 1e6);
    fs::remove_all(base);
    return 0;
}
