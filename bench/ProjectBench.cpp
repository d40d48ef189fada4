// Saving and opening a project of many files: the project writer and reader with the look-up of
// every file that opening makes. Makes the files (tiny, a thousand a folder) in a temporary
// folder, lists them as a scan does (groups of two, every other file checked), then saves the
// project and opens it again, several rounds, and prints the median times. Run by hand:
//   pairloom-project-bench [files] [rounds]

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/SettingsUnit.h"
#include "platform/DirList.h"
#include "platform/FindRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char** argv)
{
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

        TDFinder finder;
        TSettings readSettings = TSettings::Defaults();
        start = std::chrono::steady_clock::now();
        if (!project.Open(path, finder, readSettings, errorText)) {
            std::fprintf(stderr, "%s\n", errorText.c_str());
            return 1;
        }
        opens.push_back(Seconds(start));
        read = finder.Files.Count();
    }
    std::printf("%d files (%d read back), project file %.1f MB: save %.3f s, open %.3f s "
                "(medians of %d rounds)\n",
        scanned->Files.Count(), read, double(fs::file_size(path)) / 1e6, Median(saves),
        Median(opens), rounds);
    fs::remove_all(base);
    return 0;
}
