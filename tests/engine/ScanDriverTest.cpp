// The headless scan driver of bench/, run as a program from end to end. Built only where the
// driver is built too (its path comes in as PAIRLOOM_SCAN_DRIVER).
#ifdef PAIRLOOM_SCAN_DRIVER

#include "tests/engine/ScanRunner.h"
#include "tests/support/TempTree.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

using scan_test::ResolvedRoot;
using testing_support::TTempTree;

namespace {

struct TDriverRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

TDriverRun RunDriver(const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromUtf8(PAIRLOOM_SCAN_DRIVER), arguments);
    TDriverRun run;
    // Waits as long as the program runs; the test's own time limit ends a hung run.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Output = process.readAllStandardOutput().toStdString();
    run.Errors = process.readAllStandardError().toStdString();
    return run;
}

TEST(ScanDriver, PrintsEachGroupsPathsWithABlankLineAfterIt)
{
    TTempTree tree;
    tree.AddFileOfSize("a.bin", 4000, 1);
    tree.AddFileOfSize("sub/b.bin", 4000, 1);
    tree.AddFileOfSize("c.txt", 900, 2);
    tree.AddFileOfSize("d.txt", 900, 3);
    tree.AddFile("e", "");
    tree.AddFile("f", "");
    const std::string root = ResolvedRoot(tree);
    const QString folder = QString::fromUtf8(root);

    struct TCase {
        QStringList Arguments;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {{folder}, root + "a.bin\n" + root + "sub/b.bin\n\n"},
        {{QStringLiteral("--no-recurse"), folder}, ""},
        {{QStringLiteral("--method"), QStringLiteral("3"), QStringLiteral("--keep-zero"), folder},
            root + "a.bin\n" + root + "sub/b.bin\n\n" + root + "c.txt\n" + root + "d.txt\n\n" +
                root + "e\n" + root + "f\n\n"},
    };
    for (const TCase& c : cases) {
        const TDriverRun run = RunDriver(c.Arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_EQ(run.Output, c.Expected) << c.Arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(run.Errors.find("peak memory"), std::string::npos);
    }
}

TEST(ScanDriver, NamesTheFilesTheScanCouldNotReadWithWhy)
{
    TTempTree tree;
    tree.AddFileOfSize("a.bin", 4000, 1);
    tree.AddFileOfSize("b.bin", 4000, 1);
    const std::string root = ResolvedRoot(tree);
    // A file whose full path is longer than the system takes (4096 bytes with its end) in a
    // folder whose path is not: the listing finds it from its open folder, but the scan cannot
    // open it by its path, whoever runs it.
    constexpr std::size_t FolderLength = 3950;
    std::string folder;
    while (root.size() + folder.size() + 201 <= FolderLength) {
        folder += std::string(200, 'd') + "/";
    }
    if (root.size() + folder.size() + 1 < FolderLength) {
        folder += std::string(FolderLength - root.size() - folder.size() - 1, 'e') + "/";
    }
    std::filesystem::create_directories(root + folder);
    const std::string name(250, 'f');
    const int folderFd = ::open((root + folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);

    const TDriverRun run = RunDriver({QString::fromUtf8(root)});
    ::unlinkat(folderFd, name.c_str(), 0);
    ::close(folderFd);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(run.Output, root + "a.bin\n" + root + "b.bin\n\n");
    EXPECT_NE(run.Errors.find("Not read (" + std::generic_category().message(ENAMETOOLONG) +
                  "): " + root + folder + name + "\nWARNING: 1 file could not be read.\n"),
        std::string::npos)
        << run.Errors;
}

TEST(ScanDriver, RefusesBadArgumentsWithAMessage)
{
    TTempTree tree;
    const QString folder = QString::fromUtf8(tree.Root());
    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("--method"), QStringLiteral("4"), folder},
        {QStringLiteral("--similarity"), QStringLiteral("12"), folder},
        {QStringLiteral("--similarity"), QStringLiteral("abc"), folder},
        {QStringLiteral("--fast"), folder},
        {QString::fromUtf8(tree.Path("missing"))},
    };
    for (const QStringList& arguments : cases) {
        const TDriverRun run = RunDriver(arguments);
        EXPECT_NE(run.ExitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.Output.empty());
        EXPECT_FALSE(run.Errors.empty());
    }
}

} // namespace

#endif
