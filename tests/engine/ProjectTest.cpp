/*
 * Checks how projects are saved, read back and exported. TProject::SaveAs, Save and Open,
 * ReadProjectData, ScrambleText and the CSV and XML exports are driven through a TDFinder of
 * groups and files and a TSettings of scan options. Helpers build finders by hand or from real
 * directory listings, unscramble and rebuild project bytes, and flatten a finder into text lines
 * so a read-back can be compared with what was saved. Many tests swap in platform::TSysCalls
 * subclasses through TScopedSysCalls to fail, rename, watch or renumber at a chosen step. They
 * then check the error text and that the finder, the settings and the files on disk are left as
 * they were. Each test works inside its own TTempTree.
 */
#include "engine/Project.h"

#include "engine/DFinder.h"
#include "engine/DImage.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYGlobals.h"
#include "platform/DirList.h"
#include "platform/FileTime.h"
#include "platform/FindRecord.h"
#include "platform/SysCalls.h"
#include "platform/SysError.h"
#include "tests/engine/ScanRunner.h"
#include "tests/support/RenumberingDrive.h"
#include "tests/support/TempTree.h"
#include "tests/support/WatchedCalls.h"

#include <QLocale>
#include <QString>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

using platform::TFileTime;
using testing_support::TTempTree;

namespace {

// ---- fixtures -------------------------------------------------------------------------------

TDGroup* AddGroup(TDFinder& finder, std::int32_t number)
{
    // A bare group carrying only its number. The finder's group list takes ownership, and the
    // pointer it hands back is what callers add files to.
    auto group = std::make_unique<TDGroup>();
    group->GroupNumber = number;
    return finder.Groups.Add(std::move(group));
}

// Builds a file entry from a hand-made record instead of a directory listing, so the entry carries
// no identity or change time unless a test sets them afterwards.
TDImage* AddFile(TDFinder& finder, TDGroup* group, const std::string& path, std::int64_t size = 1)
{
    // Splits the path at its last '/'. For "/d/a", slash is 2, so the folder is "/d/" and the name
    // is "a". Without any '/', npos + 1 wraps to 0, so the whole path becomes the name and the
    // folder is empty.
    const std::size_t slash = path.rfind('/');
    platform::TFindRecord record;
    record.Name = path.substr(slash + 1);
    record.Size = size;
    record.Kind = platform::TEntryKind::ekRegular;
    // The finder's file list owns the image. The group and the image also point at each other,
    // because Describe marks any file whose Group is not the group that lists it.
    TDImage* image = finder.Files.Add(std::make_unique<TDImage>(path.substr(0, slash + 1), record));
    image->Group = group;
    group->Add(image);
    return image;
}

TFileTime Ticks(std::uint64_t ticks)
{
    // Shorthand so that tests can write a time as one 64-bit tick count instead of two halves.
    return TFileTime::FromTicks(ticks);
}

std::string ReadBytes(const std::string& path)
{
    // Reads in binary mode so no line-ending translation happens. A missing file leaves the stream
    // failed, and the iterator range then yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream truncates or creates the file and is closed at the end of the
    // statement, so the bytes are on disk before the next line reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The project text inside a project file, unscrambled by the rule of the format: N, then
// "qhvzm" and the text whose UTF-16 units are XORed with 166 at odd and 58 at even positions.
std::string ProjectTextOf(const std::string& bytes)
{
    // Fewer than four bytes cannot hold the byte count. The failure is recorded without stopping
    // the test, and an empty text is returned so callers can go on.
    if (bytes.size() < 4) {
        ADD_FAILURE() << "no byte count";
        return {};
    }
    std::uint32_t count = 0;
    // The count is little-endian: the loop starts at byte 3 and shifts each byte in below the ones
    // before. For example, bytes 10 00 00 00 give 16.
    for (int k = 3; k >= 0; --k) {
        count = (count << 8) | std::uint8_t(bytes[std::size_t(k)]);
    }
    // The count must describe exactly the bytes after it, and no more or fewer.
    EXPECT_EQ(count, bytes.size() - 4);
    // The bytes after the count are decoded from UTF-8 into UTF-16, because the scrambling works
    // on UTF-16 units, not on bytes.
    QString text = QString::fromUtf8(bytes.data() + 4, qsizetype(bytes.size() - 4));
    EXPECT_TRUE(text.startsWith(QStringView(u"qhvzm")));
    // The five-unit prefix is stored unscrambled. Dropping it first makes index 0 the first unit
    // of the project text, which fixes the parity of every key.
    text.remove(0, 5);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // XOR undoes itself, so applying the same keys again restores the text. Index 0 takes 166
        // and index 1 takes 58; for example, 0xDE ^ 166 gives 0x78, an 'x'.
        text[i] = QChar(char16_t(text[i].unicode() ^ (i % 2 == 0 ? 166 : 58)));
    }
    // Converts the unscrambled UTF-16 back to UTF-8 for plain string comparisons.
    return text.toStdString();
}

// The data behind its byte count (little-endian, 32 bits).
std::string WithByteCount(const std::string& data)
{
    std::string bytes;
    for (int k = 0; k < 4; ++k) {
        // Emits the low byte first. For example, a size of 300 (0x12C) gives the bytes 2C 01 00
        // 00.
        bytes += char((std::uint32_t(data.size()) >> (8 * k)) & 0xFF);
    }
    return bytes + data;
}

// The project file that holds the text (valid UTF-8), made by the same rule.
std::string ProjectFileOf(const std::string& xml)
{
    // The inverse of ProjectTextOf. The caller's UTF-8 is decoded to UTF-16 so that the same
    // per-unit keys can be applied.
    QString text = QString::fromUtf8(xml.data(), qsizetype(xml.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        text[i] = QChar(char16_t(text[i].unicode() ^ (i % 2 == 0 ? 166 : 58)));
    }
    // The prefix goes in front unscrambled, the whole is encoded as UTF-8, and the byte count is
    // taken from those UTF-8 bytes, prefix included.
    return WithByteCount((QStringView(u"qhvzm").toString() + text).toUtf8().toStdString());
}

// Everything the reader restores, one line per item, so two finders compare at a glance.
std::vector<std::string> Describe(const TDFinder& finder)
{
    // Flattens a finder into comparable lines: each group with its files, then the file list, the
    // folders and FileCount. Two equal vectors mean the restored state matches field for field.
    std::vector<std::string> lines;
    for (const TDGroup* group : finder.Groups) {
        lines.push_back("G " + std::to_string(group->GroupNumber));
        for (const TDImage* file : *group) {
            std::ostringstream line;
            // Nine significant digits tell apart any two floats, so a similarity that lost
            // precision on the way through the file shows up as a difference.
            line << std::setprecision(9) << "  [" << file->Folder << "][" << file->FileName << "] "
                 << file->Size << " C" << int(file->CheckState) << " S" << file->Similarity << " "
                 << file->CreationTime.Ticks() << " " << file->LastWriteTime.Ticks() << " "
                 << file->LastAccessTime.Ticks()
                 << (file->Group.load() == group ? "" : " (wrong group)");
            lines.push_back(line.str());
        }
    }
    // The finder's own file list is compared separately from the groups, so a file kept in a group
    // but missing from Files, or the reverse, shows up.
    std::string files = "Files";
    for (const TDImage* file : finder.Files) {
        files += " [" + file->FullPath() + "]";
    }
    lines.push_back(files);
    for (const TFinderFolder& folder : finder.Folders) {
        // The folder flags are printed as a number, so flag values 0 to 3 each compare distinctly.
        lines.push_back("Folder [" + folder.Folder + "] " + std::to_string(folder.Flags));
    }
    // FileCount is atomic, so it is read with load().
    lines.push_back("FileCount " + std::to_string(finder.FileCount.load()));
    return lines;
}

std::string DescribeOptions(const TSettings& settings)
{
    // FindMode and AutoCheckType are cast to int because, as single-byte values, a stream would
    // print them as characters. The bools print as 0 or 1.
    std::ostringstream text;
    text << std::setprecision(9) << int(settings.FindMode) << " " << settings.Similarity << " "
         << settings.DoNotCompareExt << " " << settings.ScanEqualExtOnly << " "
         << int(settings.AutoCheckType);
    return text.str();
}

// Sets both the C library's and Qt's default locale for the test's lifetime and restores them.
class TScopedLocale {
public:
    // FPreviousC copies the name that setlocale reports before anything changes it, because the C
    // library may overwrite the string it returned on the next call.
    explicit TScopedLocale(const char* name)
        : FPreviousC(std::setlocale(LC_ALL, nullptr))
    {
        // The C locale gets ".UTF-8" appended, so "de_DE" becomes "de_DE.UTF-8". If that locale is
        // missing, setlocale fails and the C locale stays as it was, which is why the tests check
        // the Qt decimal point before relying on it.
        std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    // Both locales are put back in the destructor, so a failing assertion that leaves the test
    // early still restores them for the tests that follow.
    ~TScopedLocale()
    {
        std::setlocale(LC_ALL, FPreviousC.c_str());
        QLocale::setDefault(FPreviousQt);
    }
    // Copying is disabled so the previous locales are restored once only, by a single owner.
    TScopedLocale(const TScopedLocale&) = delete;
    TScopedLocale& operator=(const TScopedLocale&) = delete;

private:
    std::string FPreviousC;
    // Default-constructed as a member before the constructor body runs, so it captures Qt's
    // default locale before setDefault replaces it.
    QLocale FPreviousQt;
};

// ---- the project file -----------------------------------------------------------------------

TEST(ProjectFile, EmptyProjectIsTheFixedBytesAndReadsBack)
{
    // No groups, no folders, default options (mode 0, 95, False, False).
    // clang-format off
    const unsigned char expected[] = {
        0x30, 0x01, 0x00, 0x00, 0x71, 0x68, 0x76, 0x7a, 0x6d, 0xc2, 0x9a, 0x05,
        0xc3, 0x9e, 0x57, 0xc3, 0x8a, 0x1a, 0xc3, 0x90, 0x5f, 0xc3, 0x94, 0x49,
        0xc3, 0x8f, 0x55, 0xc3, 0x88, 0x07, 0xc2, 0x84, 0x0b, 0xc2, 0x88, 0x0a,
        0xc2, 0x84, 0x1a, 0xc3, 0x83, 0x54, 0xc3, 0x85, 0x55, 0xc3, 0x82, 0x53,
        0xc3, 0x88, 0x5d, 0xc2, 0x9b, 0x18, 0xc3, 0xb3, 0x6e, 0xc3, 0xa0, 0x17,
        0xc2, 0x9e, 0x18, 0xc2, 0x99, 0x04, 0xc2, 0x9a, 0x6a, 0xc3, 0x94, 0x55,
        0xc3, 0x8c, 0x5f, 0xc3, 0x85, 0x4e, 0xc2, 0x98, 0x06, 0xc3, 0xab, 0x55,
        0xc3, 0x82, 0x5f, 0xc2, 0x98, 0x0a, 0xc2, 0x9a, 0x15, 0xc3, 0xab, 0x55,
        0xc3, 0x82, 0x5f, 0xc2, 0x98, 0x06, 0xc3, 0xb5, 0x53, 0xc3, 0x8b, 0x53,
        0xc3, 0x8a, 0x5b, 0xc3, 0x94, 0x53, 0xc3, 0x92, 0x43, 0xc2, 0x98, 0x03,
        0xc2, 0x93, 0x06, 0xc2, 0x89, 0x69, 0xc3, 0x8f, 0x57, 0xc3, 0x8f, 0x56,
        0xc3, 0x87, 0x48, 0xc3, 0x8f, 0x4e, 0xc3, 0x9f, 0x04, 0xc2, 0x9a, 0x7e,
        0xc3, 0x89, 0x74, 0xc3, 0x89, 0x4e, 0xc3, 0xa5, 0x55, 0xc3, 0x8b, 0x4a,
        0xc3, 0x87, 0x48, 0xc3, 0x83, 0x7f, 0xc3, 0x9e, 0x4e, 0xc2, 0x98, 0x7c,
        0xc3, 0x87, 0x56, 0xc3, 0x95, 0x5f, 0xc2, 0x9a, 0x15, 0xc3, 0xa2, 0x55,
        0xc3, 0xa8, 0x55, 0xc3, 0x92, 0x79, 0xc3, 0x89, 0x57, 0xc3, 0x96, 0x5b,
        0xc3, 0x94, 0x5f, 0xc3, 0xa3, 0x42, 0xc3, 0x92, 0x04, 0xc2, 0x9a, 0x69,
        0xc3, 0x85, 0x5b, 0xc3, 0x88, 0x7f, 0xc3, 0x97, 0x4f, 0xc3, 0x87, 0x56,
        0xc3, 0xa3, 0x42, 0xc3, 0x92, 0x75, 0xc3, 0x88, 0x56, 0xc3, 0x9f, 0x04,
        0xc3, 0xa0, 0x5b, 0xc3, 0x8a, 0x49, 0xc3, 0x83, 0x06, 0xc2, 0x89, 0x69,
        0xc3, 0x85, 0x5b, 0xc3, 0x88, 0x7f, 0xc3, 0x97, 0x4f, 0xc3, 0x87, 0x56,
        0xc3, 0xa3, 0x42, 0xc3, 0x92, 0x75, 0xc3, 0x88, 0x56, 0xc3, 0x9f, 0x04,
        0xc2, 0x9a, 0x7c, 0xc3, 0x89, 0x56, 0xc3, 0x82, 0x5f, 0xc3, 0x94, 0x49,
        0xc2, 0x98, 0x06, 0xc2, 0x89, 0x7c, 0xc3, 0x89, 0x56, 0xc3, 0x82, 0x5f,
        0xc3, 0x94, 0x49, 0xc2, 0x98, 0x06, 0xc2, 0x89, 0x6a, 0xc3, 0x94, 0x55,
        0xc3, 0x8c, 0x5f, 0xc3, 0x85, 0x4e, 0xc2, 0x98,
    };
    // clang-format on
    TTempTree tree;
    TDFinder finder;
    TProject project;
    std::string errorText;
    // An empty finder with default options must serialise to exactly the fixed bytes above, so any
    // change in the header, the option order or the scrambling is caught.
    ASSERT_TRUE(project.SaveAs(tree.Path("empty.twrk"), finder, TSettings::Defaults(), errorText))
        << errorText;
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(ReadBytes(tree.Path("empty.twrk")),
        std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    TDFinder read;
    TSettings settings = TSettings::Defaults();
    // The settings start far from the defaults. Finding mode 0 and similarity 95 afterwards proves
    // the reader took them from the bytes rather than leaving them alone.
    settings.FindMode = 3;
    settings.Similarity = 10.0f;
    // ReadProjectData works on bytes already in memory, so no file and no system calls are
    // involved.
    ASSERT_TRUE(
        ReadProjectData(std::string(reinterpret_cast<const char*>(expected), sizeof expected), read,
            settings, errorText))
        << errorText;
    EXPECT_EQ(read.Groups.Count(), 0);
    EXPECT_EQ(read.Folders.size(), 0u);
    EXPECT_EQ(settings.FindMode, 0);
    EXPECT_EQ(settings.Similarity, 95.0f);
}

TEST(ScrambleText, XorsOddPositionsWithOneKeyAndEvenPositionsWithTheOther)
{
    using namespace std::string_view_literals;
    // Each case pairs a text with its expected scrambled form, prefix included; even an empty text
    // yields the bare prefix.
    const struct {
        std::u16string_view Text;
        std::u16string_view Expected;
    } cases[] = {
        {u""sv, u"qhvzm"sv},
        // ':' (58) at an even position meets its key and becomes U+0000.
        {u"x:"sv, u"qhvzm\u00de\u0000"sv},
        // The emoji's surrogates (D83D DE00) change only in their low byte.
        {u"a\U0001F600"sv, u"qhvzm\u00c7\xD807\xDEA6"sv},
    };
    // Worked values: 'x' is 0x78 and 0x78 ^ 166 is 0xDE; 'a' is 0x61 and 0x61 ^ 166 is 0xC7. The
    // emoji's units D83D ^ 58 and DE00 ^ 166 give D807 and DEA6, which are still a high and a low
    // surrogate.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text.data(), qsizetype(c.Text.size()));
        const QString expected =
            QString::fromUtf16(c.Expected.data(), qsizetype(c.Expected.size()));
        EXPECT_EQ(ScrambleText(text), expected) << text.toStdString();
    }
}

TEST(ProjectFile, TheBytesAreTheUtf8OfTheScrambledTextWhateverItsCharacters)
{
    // Characters of one to four UTF-8 bytes, and ones that meet their key (U+00A6 and ':') at
    // either position: the file holds the UTF-8 of ScrambleText of the project text.
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 1);
    // The name mixes characters of two, three and four UTF-8 bytes. U+00A6 and ':' are each
    // doubled so that one of each lands on the index whose key equals it and becomes U+0000.
    AddFile(finder, group, "/d/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA6\xC2\xA6::.txt");
    // U+FFFD and U+10FFFF, the highest code point, both sit at the edge of what UTF-8 and UTF-16
    // can carry.
    AddFile(finder, group, "/d/\xEF\xBF\xBD\xF4\x8F\xBF\xBF:x.txt");
    TTempTree tree;
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, TSettings::Defaults(), errorText));
    const std::string bytes = ReadBytes(tree.Path("p.twrk"));
    const std::string text = ProjectTextOf(bytes);
    // The multi-byte name must come back unchanged after unscrambling.
    EXPECT_NE(text.find("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), std::string::npos) << text;
    // The file must be exactly the byte count followed by the UTF-8 of ScrambleText of the text.
    // Keys below 256 change only the low byte of a unit, so surrogate pairs stay pairs and still
    // encode as four bytes.
    EXPECT_EQ(bytes,
        WithByteCount(ScrambleText(QString::fromUtf8(text.data(), qsizetype(text.size())))
                          .toUtf8()
                          .toStdString()));
}

TEST(ProjectFile, FileElementsAreWrittenAsTheFormatSaysAndReadBack)
{
    TTempTree tree;
    // The '&' in the name forces the writer to escape it as "&amp;" in the FN attribute.
    const std::string a = tree.AddFile("a&b.txt", "x");
    const std::string b = tree.AddFile("b.txt", "x");
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 5);
    // 1099511627776 is 2^40, a size that does not fit in 32 bits, so FS must carry the full 64-bit
    // value.
    TDImage* first = AddFile(finder, group, a, 1099511627776);
    first->CheckState = 2;
    first->Similarity = 1.0f;
    // Low halves of 2^31 and more are written as negative numbers.
    first->CreationTime = TFileTime {0x80000000u, 30000000u};
    first->LastWriteTime = TFileTime {0xFFFFFFFFu, 0x7FFFFFFFu};
    first->LastAccessTime = TFileTime {2147483647u, 0u};
    TDImage* second = AddFile(finder, group, b, 0);
    second->CheckState = 1;
    // 0.95f is not exact in binary. Widened to double and written with 15 significant digits, it
    // becomes 0.949999988079071, both here and in the Similarity option.
    second->Similarity = 0.95f;
    second->CreationTime = TFileTime {1u, 0xFFFFFFFFu};
    // Flag value 1 appears in the file as the V attribute of the Folder element.
    finder.Folders.push_back({tree.Root(), 1});
    finder.FileCount = 2;
    TSettings settings = TSettings::Defaults();
    settings.FindMode = 1;
    settings.Similarity = 0.95f;
    settings.DoNotCompareExt = true;

    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, settings, errorText)) << errorText;
    // The exact text fixes the element order: the declaration, the four options, each group with
    // its files, then Folders. It also fixes the attribute order of each file: FS, FN, C, S,
    // CFD64, FD64, AFD64.
    EXPECT_EQ(ProjectTextOf(ReadBytes(tree.Path("p.twrk"))),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><Mode>1</Mode>"
        "<Similarity>0.949999988079071</Similarity><DoNotCompareExt>True"
        "</DoNotCompareExt><ScanEqualExtOnly>False</ScanEqualExtOnly><G ID=\"5\">"
        "<F FS=\"1099511627776\" FN=\"" +
            tree.Root() +
            "a&amp;b.txt\" C=\"2\" S=\"1\" "
            "CFD64=\"-2147483648,30000000\" FD64=\"-1,2147483647\" "
            "AFD64=\"2147483647,0\" />"
            "<F FS=\"0\" FN=\"" +
            tree.Root() +
            "b.txt\" C=\"1\" S=\"0.949999988079071\" "
            "CFD64=\"1,-1\" FD64=\"0,0\" AFD64=\"0,0\" /></G>"
            "<Folders><Folder V=\"1\">" +
            tree.Root() + "</Folder></Folders></Project>");

    TDFinder read;
    TSettings readSettings = TSettings::Defaults();
    ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, readSettings, errorText)) << errorText;
    // The whole finder, FileCount included, and the options must survive the round trip through
    // the file unchanged.
    EXPECT_EQ(Describe(read), Describe(finder));
    EXPECT_EQ(DescribeOptions(readSettings), DescribeOptions(settings));
}

TEST(ProjectFile, EveryPathComesBackExactlyAndValidNamesAreWrittenAsTheyAre)
{
    TTempTree tree;
    const std::string root = tree.Root();
    // One name case: the path below the root, what FN should show for it, and whether its bytes
    // are lossy in XML text.
    struct TName {
        std::string Relative;
        // What FN holds after the root; the exact bytes follow in FNB when it is lossy.
        std::string Written;
        bool Lossy;
    };
    // The first seven names are valid UTF-8 and appear in FN with XML escapes only. Tab, newline
    // and return become character references, because raw ones in an attribute would be read back
    // as spaces. The last three names carry bytes that XML cannot hold.
    const TName names[] = {
        {"amp&er.txt", "amp&amp;er.txt", false},
        {"say \"hi\".txt", "say &quot;hi&quot;.txt", false},
        {"<angle>.txt", "&lt;angle&gt;.txt", false},
        {"comma,name.txt", "comma,name.txt", false},
        {"smile \xF0\x9F\x98\x80.txt", "smile \xF0\x9F\x98\x80.txt", false},
        {"tab\tand\nline\rbreak.txt", "tab&#9;and&#10;line&#13;break.txt", false},
        {"sub dir/\xC3\xA9t\xC3\xA9.txt", "sub dir/\xC3\xA9t\xC3\xA9.txt", false},
        // Not UTF-8, and a control character that XML cannot carry at all.
        {"latin1-\xE9t\xE9.txt", "latin1-\xEF\xBF\xBDt\xEF\xBF\xBD.txt", true},
        {"control-\x01.txt", "control-\xEF\xBF\xBD.txt", true},
        {"\xFF\xFE/inside.txt", "\xEF\xBF\xBD\xEF\xBF\xBD/inside.txt", true},
    };
    TDFinder finder;
    TDGroup* first = AddGroup(finder, 3);
    TDGroup* second = AddGroup(finder, 7);
    // Check states cycle 0, 1, 2 over the files, so every value round-trips at least three times.
    std::uint8_t check = 0;
    for (std::size_t k = 0; k < std::size(names); ++k) {
        const std::string path = tree.AddFile(names[k].Relative, "content");
        // The first five names go to group 3 and the rest to group 7, and sizes step by 1000 so
        // each file differs from the others.
        TDImage* file = AddFile(finder, k < 5 ? first : second, path, std::int64_t(k) * 1000);
        file->CheckState = check;
        check = std::uint8_t((check + 1) % 3);
        // Similarity is 1 for k = 0 and k = 5, and 0.5 + k/100 otherwise; for example, k = 3 gives
        // 0.53.
        file->Similarity = k == 0 || k == 5 ? 1.0f : 0.5f + float(k) / 100.0f;
        file->CreationTime = Ticks(133326954050000000u + k);
        file->LastWriteTime = Ticks(133326954050000000u + 100 * k);
        // The access times start at 0x80000000, so each one's low half has bit 31 set and takes
        // the negative form when written.
        file->LastAccessTime = Ticks(0x80000000u + k);
    }
    // The folders cover an '&', bytes that are not UTF-8, a tab, and all four values of the two
    // flag bits.
    finder.Folders = {{root + "a&b/", 1}, {root + "\xFE\xFF/", 2}, {"/x\ty/", 3}, {"/p/", 0}};
    finder.FileCount = finder.Files.Count();
    TSettings settings = TSettings::Defaults();
    settings.FindMode = 2;
    settings.Similarity = 87.5f;
    settings.DoNotCompareExt = true;
    settings.ScanEqualExtOnly = true;

    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(root + "p.twrk", finder, settings, errorText)) << errorText;
    const std::string text = ProjectTextOf(ReadBytes(root + "p.twrk"));
    for (const TName& name : names) {
        // Each expected FN value is searched for with its closing quote, so a prefix of a longer
        // name cannot match.
        const std::string written = "FN=\"" + root + name.Written + "\"";
        const std::size_t at = text.find(written);
        ASSERT_NE(at, std::string::npos) << written;
        // The search for FNB is bounded by this element's "/>", so an FNB attribute belonging to a
        // later file is not credited to this one.
        const std::size_t end = text.find("/>", at);
        const bool hasBytes = text.substr(at, end - at).find(" FNB=\"") != std::string::npos;
        EXPECT_EQ(hasBytes, name.Lossy) << written;
    }
    // The '&' in a folder's text is escaped just as it is in an attribute.
    EXPECT_NE(text.find("<Folder V=\"1\">" + root + "a&amp;b/</Folder>"), std::string::npos);
    EXPECT_NE(text.find("<Folder V=\"3\">/x&#9;y/</Folder>"), std::string::npos);

    TDFinder read;
    TSettings readSettings = TSettings::Defaults();
    // AutoCheckType is preset to 7 on both sides. Matching afterwards shows the reader leaves that
    // option as it found it.
    readSettings.AutoCheckType = 7;
    settings.AutoCheckType = 7;
    ASSERT_TRUE(project.Open(root + "p.twrk", read, readSettings, errorText)) << errorText;
    EXPECT_EQ(Describe(read), Describe(finder));
    EXPECT_EQ(DescribeOptions(readSettings), DescribeOptions(settings));
    // A successful Open records the path it read as the project's FileName.
    EXPECT_EQ(project.FileName, root + "p.twrk");
}

TEST(ProjectReader, LeavesOutVanishedFilesAndGroupsLeftWithOneFile)
{
    TTempTree tree;
    TDFinder finder;
    TDGroup* kept = AddGroup(finder, 1);
    // Group 1 keeps two of its three files, so it survives the read with both of them.
    AddFile(finder, kept, tree.AddFile("k1", "x"));
    AddFile(finder, kept, tree.AddFile("gone1", "x"));
    AddFile(finder, kept, tree.AddFile("k2", "x"));
    TDGroup* dropped = AddGroup(finder, 2);
    // Group 2's second file is replaced by a folder and group 3's second file by a symlink.
    // Neither is a regular file any more, so each group drops to one file and is left out of the
    // read.
    AddFile(finder, dropped, tree.AddFile("lonely", "x"));
    AddFile(finder, dropped, tree.AddFile("now-a-folder", "x"));
    TDGroup* linked = AddGroup(finder, 3);
    AddFile(finder, linked, tree.AddFile("l1", "x"));
    AddFile(finder, linked, tree.AddFile("now-a-link", "x"));
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, TSettings::Defaults(), errorText));

    // The disk changes only after the save, so the project still lists all seven files.
    std::filesystem::remove(tree.Path("gone1"));
    std::filesystem::remove(tree.Path("now-a-folder"));
    tree.AddFolder("now-a-folder");
    std::filesystem::remove(tree.Path("now-a-link"));
    tree.AddSymlink("now-a-link", tree.Path("l1"));

    TDFinder read;
    TSettings settings = TSettings::Defaults();
    ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, settings, errorText)) << errorText;
    // Only group 1 remains, because a group left with a single file is not a group of duplicates.
    ASSERT_EQ(read.Groups.Count(), 1);
    EXPECT_EQ(read.Groups[0]->GroupNumber, 1);
    ASSERT_EQ(read.Groups[0]->Count(), 2);
    EXPECT_EQ((*read.Groups[0])[0]->FullPath(), tree.Path("k1"));
    EXPECT_EQ((*read.Groups[0])[1]->FullPath(), tree.Path("k2"));
    // Both the file list and FileCount count only the files that were actually kept.
    EXPECT_EQ(read.Files.Count(), 2);
    EXPECT_EQ(read.FileCount.load(), 2);
}

TEST(ProjectReader, OneFileListedUnderTwoPathsIsKeptOnceButHardLinksAreTwoFiles)
{
    TTempTree tree;
    // canonical resolves the temporary root through any symlinks, so the listed paths have the
    // same form as the ones the reader resolves to.
    const std::string dir = std::filesystem::canonical(tree.AddFolder("dir")).string() + "/";
    const std::string link = std::filesystem::canonical(tree.Root()).string() + "/link/";
    tree.AddSymlink("link", dir);
    for (const char* name : {"x1", "x2", "y", "z"}) {
        tree.AddFile(std::string("dir/") + name, "same");
    }
    // h2 is a second hard link to x2, so there are two names for one inode. The call returns 0 on
    // success.
    ASSERT_EQ(::link((dir + "x2").c_str(), (dir + "h2").c_str()), 0);

    TDFinder finder;
    TDGroup* one = AddGroup(finder, 1);
    // The same file is listed directly and through the folder link. The reader keeps it once,
    // which leaves group 1 with a single file, so the group is dropped.
    AddFile(finder, one, dir + "x1");
    AddFile(finder, one, link + "x1");
    // Hard links are separate directory entries, and the reader keeps both names as two files.
    TDGroup* hardLinks = AddGroup(finder, 2);
    AddFile(finder, hardLinks, dir + "x2");
    AddFile(finder, hardLinks, dir + "h2");
    TDGroup* three = AddGroup(finder, 3);
    AddFile(finder, three, dir + "y");
    AddFile(finder, three, dir + "z");
    // link/y duplicates y and is dropped, so group 3 still holds y and z and survives.
    AddFile(finder, three, link + "y");
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, TSettings::Defaults(), errorText));

    TDFinder read;
    TSettings settings = TSettings::Defaults();
    ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, settings, errorText)) << errorText;
    std::vector<std::vector<std::string>> groups;
    for (const TDGroup* group : read.Groups) {
        std::vector<std::string>& paths = groups.emplace_back();
        for (const TDImage* file : *group) {
            paths.push_back(file->FullPath());
        }
    }
    // Only groups 2 and 3 come back, each with its two paths in their listed order.
    EXPECT_EQ(groups,
        (std::vector<std::vector<std::string>> {{dir + "x2", dir + "h2"}, {dir + "y", dir + "z"}}));
    EXPECT_EQ(read.Files.Count(), 4);
}

TEST(ProjectReader, SaysWhichFilesAreGoneAndMarksEachGroupThatLostAnUncheckedFile)
{
    TTempTree tree;
    const std::string dir = std::filesystem::canonical(tree.AddFolder("dir")).string() + "/";
    const std::string link = std::filesystem::canonical(tree.Root()).string() + "/link/";
    tree.AddSymlink("link", dir);
    // One listed file: its name in dir, its check state, whether it is deleted before reading, and
    // whether it is listed through the folder link.
    struct TListed {
        std::string Name;
        std::uint8_t CheckState;
        bool Gone;
        bool ThroughLink = false;
    };
    // One group case: its label, its files, whether it survives the read, and whether the read
    // marks it as having lost an unchecked file.
    struct TGroupCase {
        const char* Name;
        std::vector<TListed> Files;
        bool Read; // still a group after the read
        bool LostUnchecked;
    };
    // Check state 0 marks a kept, unchecked file. Losing one such file sets LostUncheckedFile,
    // while losing a checked file does not. The duplicate c3 listed through the link counts as a
    // lost unchecked file when it is dropped.
    const std::vector<TGroupCase> cases = {
        {"its kept file gone", {{"k1", 0, true}, {"c1", 1, false}, {"d1", 2, false}}, true, true},
        {"a checked file gone", {{"k2", 0, false}, {"c2", 1, true}, {"d2", 1, false}}, true, false},
        {"its kept file listed again under a folder link",
            {{"c3", 1, false}, {"c3", 0, false, true}, {"d3", 1, false}}, true, true},
        {"one of two unchecked files gone", {{"k4", 0, true}, {"j4", 0, false}, {"c4", 1, false}},
            true, true},
        {"nothing gone", {{"k5", 0, false}, {"c5", 1, false}}, true, false},
        {"left with one file", {{"k6", 0, false}, {"c6", 1, true}}, false, false},
    };
    // The same cases run under FindMode 0 and 1, because EqualBytes on the read groups depends on
    // the mode.
    for (const std::uint8_t mode : {std::uint8_t(0), std::uint8_t(1)}) {
        SCOPED_TRACE("method " + std::to_string(mode));
        TDFinder finder;
        std::vector<std::string> gone;
        for (const TGroupCase& c : cases) {
            // Groups are numbered 1, 2, … in case order, which lets the check below expect number
            // k + 1.
            TDGroup* group = AddGroup(finder, finder.Groups.Count() + 1);
            for (const TListed& file : c.Files) {
                tree.AddFile("dir/" + file.Name, "same");
                // The link variant points at the same file in dir, so only the path differs. The
                // check state is set on the file just added.
                AddFile(finder, group, (file.ThroughLink ? link : dir) + file.Name)->CheckState =
                    file.CheckState;
                if (file.Gone) {
                    // Deleted files are recorded by their direct path and in listing order, which
                    // is the order the report is expected to use.
                    gone.push_back(dir + file.Name);
                }
            }
        }
        TSettings settings = TSettings::Defaults();
        settings.FindMode = mode;
        TProject project;
        std::string errorText;
        ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, settings, errorText));
        // The files are deleted only after saving, so the project lists them and the reader must
        // notice that they are gone.
        for (const std::string& path : gone) {
            std::filesystem::remove(path);
        }

        TDFinder read;
        TProjectFileReport report;
        // The report starts with a stale entry. An exact match afterwards shows that Open replaces
        // the list rather than appending to it.
        report.Missing = {"left from before"};
        ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, settings, errorText, &report))
            << errorText;
        EXPECT_EQ(report.Missing, gone);
        std::int32_t index = 0;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].Name);
            // The "left with one file" case is dropped by the reader, so it takes no index among
            // the read groups.
            if (!cases[k].Read) {
                continue;
            }
            ASSERT_LT(index, read.Groups.Count());
            const TDGroup* group = read.Groups[index++];
            EXPECT_EQ(group->GroupNumber, std::int32_t(k + 1));
            EXPECT_EQ(group->LostUncheckedFile, cases[k].LostUnchecked);
            // Groups found by the equal-files method (mode 0) come back marked as equal bytes;
            // groups from other modes do not.
            EXPECT_EQ(group->EqualBytes, mode == 0);
            for (const TDImage* file : *group) {
                // The files were added from bare records, so the project holds no identity and
                // every read file has 0.
                EXPECT_EQ(file->Identity, 0u) << "a project knows no identity";
            }
        }
        EXPECT_EQ(index, read.Groups.Count());
    }
}

TEST(ProjectReader, DamagedInputGivesAnErrorAndChangesNothing)
{
    // A valid head holding all four options, which every damaged case below is built from.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><Mode>1</Mode>"
                             "<Similarity>90</Similarity><DoNotCompareExt>False"
                             "</DoNotCompareExt><ScanEqualExtOnly>True</ScanEqualExtOnly>";
    const auto file = [](const std::string& attributes) { return "<F " + attributes + " />"; };
    // Both files exist nowhere on disk. ReadProjectData works on data alone, so nothing checks for
    // the files and they still read.
    const std::string fileA = "FS=\"5\" FN=\"/nowhere/a\" C=\"0\" S=\"1\" CFD64=\"1,2\" "
                              "FD64=\"3,4\" AFD64=\"5,6\"";
    const std::string fileB = "FS=\"5\" FN=\"/nowhere/b\" C=\"1\" S=\"0.5\" CFD64=\"1,2\" "
                              "FD64=\"3,4\" AFD64=\"5,6\"";
    const std::string folders = "<Folders><Folder V=\"1\">/nowhere/</Folder></Folders>";
    // Wraps the groups and the rest of the body between the head and the closing tag, then
    // scrambles and counts the bytes.
    const auto project = [&](const std::string& groups, const std::string& rest) {
        return ProjectFileOf(head + groups + rest + "</Project>");
    };
    // The damaged attributes go on the first file, and a sound second file keeps the group at two
    // members.
    const auto withFile = [&](const std::string& attributes) {
        return project("<G ID=\"1\">" + file(attributes) + file(fileB) + "</G>", folders);
    };
    // Replaces the first occurrence only. Each use names a piece that the fixture text is known to
    // contain.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string valid = withFile(fileA);
    std::string countTooLarge = valid;
    // Adding 1 to the lowest byte of the little-endian count makes it one more than the data that
    // follows.
    countTooLarge[0] = char(countTooLarge[0] + 1);
    const std::string plain = "qhvzm" + head + folders + "</Project>";
    // The prefix is followed by unscrambled XML, so the byte count and prefix are right but the
    // text is not.
    const std::string notScrambled = WithByteCount(plain);
    std::string wrongPrefix = valid;
    // Bytes 4 to 8 hold the one-byte prefix characters, so index 8 is its last letter. Changing it
    // breaks only the prefix.
    wrongPrefix[8] = 'n';

    // Every case is damaged in exactly one way. Each must be refused with an error, and the finder
    // and settings must stay untouched.
    const struct {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"empty", ""},
        {"shorter than a byte count", std::string("\x01\x00\x00", 3)},
        {"count larger than the data", countTooLarge},
        {"count negative", std::string("\xFF\xFF\xFF\xFF", 4) + valid.substr(4)},
        {"data beyond the count", valid + "x"},
        {"wrong prefix", wrongPrefix},
        {"text not UTF-8", std::string("\x06\x00\x00\x00qhvzm\xFF", 10)},
        {"XML cut short", ProjectFileOf(head + "<G ID=\"1\"><F FS=\"5\"")},
        {"XML not scrambled", notScrambled},
        {"root not Project", ProjectFileOf("<Other/>")},
        {"second root element", ProjectFileOf(head + folders + "</Project><Project/>")},
        {"document type declaration",
            ProjectFileOf(
                "<!DOCTYPE Project [<!ENTITY e \"x\">]>" + head + folders + "</Project>")},
        {"unknown element", project("<Extra/>", folders)},
        {"element inside a file", project("<G ID=\"1\"><F " + fileA + "><X/></F></G>", folders)},
        {"missing Mode",
            ProjectFileOf(replaced(head, "<Mode>1</Mode>", "") + folders + "</Project>")},
        {"missing Folders", project("", "")},
        {"missing FN", withFile(replaced(fileA, "FN=\"/nowhere/a\"", ""))},
        {"missing AFD64", withFile(replaced(fileA, "AFD64=\"5,6\"", ""))},
        {"missing group number", project("<G>" + file(fileA) + file(fileB) + "</G>", folders)},
        {"missing folder flags", project("", "<Folders><Folder>/x/</Folder></Folders>")},
        {"size not a number", withFile(replaced(fileA, "FS=\"5\"", "FS=\"five\""))},
        {"size negative", withFile(replaced(fileA, "FS=\"5\"", "FS=\"-5\""))},
        {"size with a plus sign", withFile(replaced(fileA, "FS=\"5\"", "FS=\"+5\""))},
        {"size beyond 64 bits",
            withFile(replaced(fileA, "FS=\"5\"", "FS=\"99999999999999999999\""))},
        {"check state 3", withFile(replaced(fileA, "C=\"0\"", "C=\"3\""))},
        {"similarity above 1", withFile(replaced(fileA, "S=\"1\"", "S=\"1.5\""))},
        {"similarity with a comma", withFile(replaced(fileA, "S=\"1\"", "S=\"0,95\""))},
        {"similarity not a number", withFile(replaced(fileA, "S=\"1\"", "S=\"nan\""))},
        {"file time without a comma", withFile(replaced(fileA, "CFD64=\"1,2\"", "CFD64=\"12\""))},
        {"file time half beyond 32 bits",
            withFile(replaced(fileA, "FD64=\"3,4\"", "FD64=\"4294967296,4\""))},
        {"group number 0", project("<G ID=\"0\">" + file(fileA) + file(fileB) + "</G>", folders)},
        {"group number beyond 32 bits",
            project("<G ID=\"2147483648\">" + file(fileA) + file(fileB) + "</G>", folders)},
        {"mode out of range",
            ProjectFileOf(replaced(head, "<Mode>1<", "<Mode>4<") + folders + "</Project>")},
        {"option similarity above 100",
            ProjectFileOf(replaced(head, ">90<", ">100.5<") + folders + "</Project>")},
        {"switch in lower case",
            ProjectFileOf(replaced(head, ">False<", ">false<") + folders + "</Project>")},
        {"folder flags beyond the two bits",
            project("", "<Folders><Folder V=\"4\">/x/</Folder></Folders>")},
        {"undeclared entity", withFile(replaced(fileA, "/nowhere/a", "/nowhere/&e;"))},
        {"relative path", withFile(replaced(fileA, "/nowhere/a", "a"))},
        {"path of a folder", withFile(replaced(fileA, "/nowhere/a", "/nowhere/"))},
        {"path with a \".\" component", withFile(replaced(fileA, "/nowhere/a", "/nowhere/./a"))},
        {"path with a \"..\" component",
            withFile(replaced(fileA, "/nowhere/a", "/nowhere/x/../a"))},
        {"path with an empty component", withFile(replaced(fileA, "/nowhere/a", "/nowhere//a"))},
        {"path ending in \".\"", withFile(replaced(fileA, "/nowhere/a", "/nowhere/."))},
        {"folder with a \"..\" component",
            project("", "<Folders><Folder V=\"0\">/x/../y/</Folder></Folders>")},
        {"folder with an empty component",
            project("", "<Folders><Folder V=\"0\">//x/</Folder></Folders>")},
        {"same path twice", withFile(replaced(fileA, "/nowhere/a", "/nowhere/b"))},
        {"exact bytes not hexadecimal", withFile(fileA + " FNB=\"2G\"")},
        {"exact bytes of odd length", withFile(fileA + " FNB=\"2F6\"")},
        {"exact bytes holding a zero byte", withFile(fileA + " FNB=\"2F0061\"")},
        {"identity not hexadecimal", withFile(fileA + " FID=\"00000000000000G1\"")},
        {"identity of 15 digits", withFile(fileA + " FID=\"000000000000001\"")},
        {"identity of zero", withFile(fileA + " FID=\"0000000000000000\"")},
    };

    // The fixtures are sound apart from their damage: the undamaged file reads.
    {
        TDFinder finder;
        TSettings settings = TSettings::Defaults();
        std::string errorText;
        // The undamaged fixture must read, so each failure below comes from its own damage and not
        // from the fixture.
        ASSERT_TRUE(ReadProjectData(valid, finder, settings, errorText)) << errorText;
        EXPECT_EQ(settings.FindMode, 1);
        EXPECT_EQ(finder.Folders.size(), 1u);
    }

    for (const auto& c : cases) {
        TDFinder finder;
        // The finder and settings are filled with distinct values beforehand, so any partial write
        // by a failing read would change what Describe and DescribeOptions print.
        TDGroup* group = AddGroup(finder, 9);
        AddFile(finder, group, "/keep/a", 10)->CheckState = 2;
        AddFile(finder, group, "/keep/b", 10);
        finder.Folders.push_back({"/keep/", 2});
        finder.FileCount = 2;
        TSettings settings = TSettings::Defaults();
        settings.FindMode = 3;
        settings.Similarity = 42.0f;
        settings.DoNotCompareExt = true;
        const std::vector<std::string> before = Describe(finder);
        const std::string optionsBefore = DescribeOptions(settings);

        std::string errorText;
        // Each case must fail, set an error text, and leave both descriptions exactly as they
        // were, so a read is all or nothing.
        EXPECT_FALSE(ReadProjectData(c.Data, finder, settings, errorText)) << c.Name;
        EXPECT_NE(errorText, "") << c.Name;
        EXPECT_EQ(Describe(finder), before) << c.Name;
        EXPECT_EQ(DescribeOptions(settings), optionsBefore) << c.Name;
    }
}

TEST(ProjectReader, AFileThatCannotBeOpenedOrReadLeavesTheProjectAsItWas)
{
    TTempTree tree;
    // The count claims 16 bytes, but only the five prefix bytes follow. The exact wording of that
    // damage is not checked here.
    WriteBytes(tree.Path("bad.twrk"), std::string("\x10\x00\x00\x00qhvzm", 9));
    const struct {
        std::string Path;
        std::string Cause;
    } cases[] = {
        {tree.Path("missing.twrk"), std::generic_category().message(ENOENT)},
        {tree.Path("bad.twrk"), ""},
        {tree.Root(), std::generic_category().message(EISDIR)},
    };
    for (const auto& c : cases) {
        TProject project;
        // FileName is preset, so the test can see that a failed Open keeps the previous name.
        project.FileName = "mine.twrk";
        TDFinder finder;
        finder.Folders.push_back({"/keep/", 0});
        TSettings settings = TSettings::Defaults();
        std::string errorText;
        EXPECT_FALSE(project.Open(c.Path, finder, settings, errorText)) << c.Path;
        // rfind with position 0 succeeds only at the start, which makes this a check that the text
        // starts with the prefix.
        EXPECT_EQ(errorText.rfind("Error while opening " + c.Path + "\r\n", 0), 0u) << errorText;
        if (!c.Cause.empty()) {
            EXPECT_EQ(errorText, "Error while opening " + c.Path + "\r\n" + c.Cause);
        }
        EXPECT_EQ(project.FileName, "mine.twrk");
        EXPECT_EQ(finder.Folders.size(), 1u);
    }
}

// ---- the origin of the results -------------------------------------------------------------

// The scan options a project file holds, as its text has them.
std::string StoredOptions(const std::string& path)
{
    // Cuts the options out of the project text, from "<Mode>" through the end of
    // "</ScanEqualExtOnly>".
    const std::string text = ProjectTextOf(ReadBytes(path));
    const std::size_t from = text.find("<Mode>");
    const std::string end = "</ScanEqualExtOnly>";
    const std::size_t to = text.find(end);
    if (from == std::string::npos || to == std::string::npos) {
        // If either mark is missing, the whole text is returned, so the comparison fails and shows
        // what was written.
        return text;
    }
    return text.substr(from, to + end.size() - from);
}

std::string OptionsText(int mode, const char* similarity, bool doNotCompareExt, bool equalExtOnly)
{
    // Builds the option elements in the order the writer uses, with the switches spelled True and
    // False.
    return "<Mode>" + std::to_string(mode) + "</Mode><Similarity>" + similarity +
        "</Similarity><DoNotCompareExt>" + (doNotCompareExt ? "True" : "False") +
        "</DoNotCompareExt><ScanEqualExtOnly>" + (equalExtOnly ? "True" : "False") +
        "</ScanEqualExtOnly>";
}

TEST(ProjectOrigin, AProjectNamesTheMethodAndOptionsOfTheScanThatFoundItsResults)
{
    // Two copies of one file under one name: one group whatever the method.
    TTempTree tree;
    tree.AddFileOfSize("a/photo.jpg", 3000, 5);
    tree.AddFileOfSize("b/photo.jpg", 3000, 5);
    // Resolved so that the scanned paths are in the form the scanner reports.
    const std::string root = scan_test::ResolvedRoot(tree);
    const struct {
        const char* Label;
        std::uint8_t Mode;
        float Similarity;
        bool DoNotCompareExt;
        bool ScanEqualExtOnly;
        // The similarity as the file writes it, which for these whole numbers has no decimal part.
        const char* SimilarityText;
    } cases[] = {
        {"equal files", 0, 95.0f, false, true, "95"},
        {"similar names", 2, 80.0f, true, false, "80"},
        {"equal sizes", 3, 90.0f, false, false, "90"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TSettings scanned = TSettings::Defaults();
        scanned.FindMode = c.Mode;
        scanned.Similarity = c.Similarity;
        scanned.DoNotCompareExt = c.DoNotCompareExt;
        scanned.ScanEqualExtOnly = c.ScanEqualExtOnly;
        // A real scan of the two copies under the chosen options, so the finder's results carry
        // those options as their origin.
        scan_test::TScanRun scan(scanned);
        scan.AddFolder(root);
        scan.Run();
        ASSERT_EQ(scan.Finder.Groups.Count(), 1);

        // The method box and the other options change after the scan, and no scan follows.
        TSettings now = TSettings::Defaults();
        // The current settings differ from the scan in every stored option, and the method
        // switches between 0 and 2.
        now.FindMode = c.Mode == 0 ? 2 : 0;
        now.Similarity = 60.0f;
        now.DoNotCompareExt = !c.DoNotCompareExt;
        now.ScanEqualExtOnly = !c.ScanEqualExtOnly;
        TProject project;
        std::string errorText;
        ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), scan.Finder, now, errorText)) << errorText;
        // The file stores the options of the scan that produced the results, not the current
        // settings passed to SaveAs.
        EXPECT_EQ(StoredOptions(tree.Path("p.twrk")),
            OptionsText(c.Mode, c.SimilarityText, c.DoNotCompareExt, c.ScanEqualExtOnly));

        TDFinder read;
        // readSettings starts as the changed settings. Finding the scan's mode and similarity
        // after Open shows that the reader sets them from the file.
        TSettings readSettings = now;
        ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, readSettings, errorText)) << errorText;
        ASSERT_EQ(read.Groups.Count(), 1);
        // Equal bytes follows the stored method: only mode 0 marks the group.
        EXPECT_EQ(read.Groups[0]->EqualBytes, c.Mode == 0);
        const TResultsOrigin& origin = read.ResultsOrigin;
        EXPECT_TRUE(origin.Known);
        EXPECT_EQ(int(origin.FindMode), int(c.Mode));
        EXPECT_EQ(origin.Similarity, c.Similarity);
        EXPECT_EQ(origin.DoNotCompareExt, c.DoNotCompareExt);
        EXPECT_EQ(origin.ScanEqualExtOnly, c.ScanEqualExtOnly);
        // The method box shows the project's method again.
        EXPECT_EQ(int(readSettings.FindMode), int(c.Mode));
        EXPECT_EQ(readSettings.Similarity, c.Similarity);
        std::filesystem::remove(tree.Path("p.twrk"));
    }
}

TEST(ProjectOrigin, AReadProjectKeepsItsMethodUntilItsResultsAreClearedThenTheSettingsAreWritten)
{
    TTempTree tree;
    const std::string a = tree.AddFile("a.txt", "same");
    const std::string b = tree.AddFile("b.txt", "same");
    // A hand-written file element with fixed sizes and times. Its check state is the only thing
    // that varies.
    const auto file = [](const std::string& path, int checked) {
        return "<F FS=\"4\" FN=\"" + path + "\" C=\"" + std::to_string(checked) +
            "\" S=\"1\" CFD64=\"1,2\" FD64=\"3,4\" AFD64=\"5,6\" />";
    };
    const std::string equalFiles = OptionsText(0, "95", false, false);
    // A project written directly with equal-files options, two files and an empty Folders element,
    // as if it came from another save.
    WriteBytes(tree.Path("equal.twrk"),
        ProjectFileOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project>" + equalFiles +
            "<G ID=\"1\">" + file(a, 0) + file(b, 1) + "</G><Folders /></Project>"));
    TDFinder finder;
    TSettings settings = TSettings::Defaults();
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.Open(tree.Path("equal.twrk"), finder, settings, errorText)) << errorText;

    // The method box switched to similar names, and no scan since: saved again, the project
    // still names the method that found its groups, so they read back as equal bytes.
    settings.FindMode = 2;
    settings.Similarity = 70.0f;
    settings.DoNotCompareExt = true;
    ASSERT_TRUE(project.SaveAs(tree.Path("again.twrk"), finder, settings, errorText));
    // The second save still stores the read project's options, which were taken from the results'
    // origin.
    EXPECT_EQ(StoredOptions(tree.Path("again.twrk")), equalFiles);
    TDFinder again;
    TSettings againSettings = settings;
    ASSERT_TRUE(project.Open(tree.Path("again.twrk"), again, againSettings, errorText));
    ASSERT_EQ(again.Groups.Count(), 1);
    // Because the stored method is still equal files, the group reads back as equal bytes.
    EXPECT_TRUE(again.Groups[0]->EqualBytes);

    // Without results, as after New Project or before any scan, the options are the
    // settings'.
    finder.ClearResults(false);
    EXPECT_FALSE(finder.ResultsOrigin.Known);
    // A finder that never held results takes the same path as a cleared one.
    const TDFinder never;
    const std::string settingsText = OptionsText(2, "70", true, false);
    // The cast gives both pointers the type const TDFinder*, as one braced list needs. The second
    // address already has that type.
    for (const TDFinder* empty : {static_cast<const TDFinder*>(&finder), &never}) {
        ASSERT_TRUE(project.SaveAs(tree.Path("empty.twrk"), *empty, settings, errorText));
        EXPECT_EQ(StoredOptions(tree.Path("empty.twrk")), settingsText);
    }
}

// Puts another file in the project's place right after the reader opened the project.
class TReplacingCalls : public platform::TSysCalls {
public:
    // Takes the project path and the path of the file that will replace it.
    TReplacingCalls(std::string project, std::string replacement)
        : FProject(std::move(project))
        , FReplacement(std::move(replacement))
    { }

    // The real open happens first, so the reader holds a descriptor to the original file. The
    // rename only swaps the name that the descriptor no longer depends on.
    int Open(const char* path, int flags, mode_t mode) override
    {
        const int fd = TSysCalls::Open(path, flags, mode);
        // The replacement happens once, on the first successful open of the project path. path is
        // compared as text with the stored name.
        if (fd >= 0 && path == FProject && !FReplaced) {
            std::error_code error;
            std::filesystem::rename(FReplacement, FProject, error);
            // Replaced reports true only if the rename succeeded, so the test can tell a
            // replacement that never happened.
            FReplaced = !error;
        }
        return fd;
    }
    bool Replaced() const { return FReplaced; }

private:
    std::string FProject;
    std::string FReplacement;
    bool FReplaced = false;
};

// The system cannot tell an open file's times.
class TNoFileTimesCalls : public platform::TSysCalls {
public:
    // With AT_EMPTY_PATH, statx asks about the open descriptor itself. Only those calls fail with
    // EIO, while lookups by path still work.
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        if ((flags & AT_EMPTY_PATH) != 0) {
            errno = EIO;
            return -1;
        }
        return TSysCalls::Statx(dirfd, path, flags, mask, out);
    }
};

TEST(ProjectOrigin, TheSaveTimeIsTheModificationTimeOfTheProjectFileThatWasRead)
{
    TTempTree tree;
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 1);
    AddFile(finder, group, tree.AddFile("a.txt", "same"), 4);
    AddFile(finder, group, tree.AddFile("b.txt", "same"), 4);
    TProject project;
    std::string errorText;
    const std::string path = tree.Path("p.twrk");
    ASSERT_TRUE(project.SaveAs(path, finder, TSettings::Defaults(), errorText)) << errorText;
    // The modification time is set to 1700000000 s and 123456700 ns, and savedAt is built from the
    // same two values.
    tree.SetTimes("p.twrk", 1600000000, 1700000000, 0, 123456700);
    const TFileTime savedAt = platform::FileTimeFromUnix(1700000000, 123456700);
    // Another project (without groups) with another time.
    ASSERT_TRUE(
        project.SaveAs(tree.Path("other.twrk"), TDFinder(), TSettings::Defaults(), errorText));
    tree.SetTimes("other.twrk", 1500000000, 1500000000);

    {
        TDFinder read;
        TSettings settings = TSettings::Defaults();
        ASSERT_TRUE(project.Open(path, read, settings, errorText)) << errorText;
        // ProjectSavedAt is the modification time of the file that was read, to its full
        // precision.
        EXPECT_EQ(read.ResultsOrigin.ProjectSavedAt.Ticks(), savedAt.Ticks());
    }
    {
        // The other project takes the name while the first is read: the time is the one of
        // the file whose content was read.
        TReplacingCalls calls(path, tree.Path("other.twrk"));
        platform::TScopedSysCalls scoped(calls);
        TDFinder read;
        TSettings settings = TSettings::Defaults();
        ASSERT_TRUE(project.Open(path, read, settings, errorText)) << errorText;
        // The replacement must really have happened, or this case would prove nothing.
        ASSERT_TRUE(calls.Replaced());
        // One group means the original content was read through the already open descriptor,
        // because the replacing project has no groups.
        EXPECT_EQ(read.Groups.Count(), 1);
        EXPECT_EQ(read.ResultsOrigin.ProjectSavedAt.Ticks(), savedAt.Ticks());
    }
    {
        // A time the system cannot tell is not known; the project opens all the same.
        ASSERT_TRUE(project.SaveAs(path, finder, TSettings::Defaults(), errorText));
        TNoFileTimesCalls calls;
        platform::TScopedSysCalls scoped(calls);
        TDFinder read;
        TSettings settings = TSettings::Defaults();
        ASSERT_TRUE(project.Open(path, read, settings, errorText)) << errorText;
        EXPECT_EQ(read.Groups.Count(), 1);
        // When statx on the descriptor fails, the save time is left zero, but the project still
        // opens.
        EXPECT_TRUE(read.ResultsOrigin.ProjectSavedAt.IsZero());
    }
    {
        // Read without a file: no save time, also over results that had one.
        TDFinder read;
        // A time preset on the results must be cleared, because data without a file has no save
        // time.
        read.ResultsOrigin.ProjectSavedAt = savedAt;
        TSettings settings = TSettings::Defaults();
        ASSERT_TRUE(ReadProjectData(ReadBytes(path), read, settings, errorText)) << errorText;
        EXPECT_TRUE(read.ResultsOrigin.Known);
        EXPECT_TRUE(read.ResultsOrigin.ProjectSavedAt.IsZero());
    }
}

// ---- what each file was when its scan listed it --------------------------------------------

// A record of the file as a scan's listing makes it: which file it is and its change time.
TDImage* AddListedFile(TDFinder& finder, TDGroup* group, const std::string& path)
{
    // Lists the real folder, as a scan would, so the record carries the file's identity and change
    // time. The listing is expected to report no failure.
    const std::size_t slash = path.rfind('/');
    std::vector<platform::TFindRecord> listed;
    EXPECT_FALSE(platform::ListDirectory(path.substr(0, slash), listed));
    for (const platform::TFindRecord& record : listed) {
        // Takes the record whose name matches the last path component.
        if (record.Name == path.substr(slash + 1)) {
            TDImage* image =
                finder.Files.Add(std::make_unique<TDImage>(path.substr(0, slash + 1), record));
            image->Group = group;
            group->Add(image);
            return image;
        }
    }
    // A file not found in its folder's listing is a test failure, and the caller gets null.
    ADD_FAILURE() << "not listed: " << path;
    return nullptr;
}

// The FID attribute of the file element whose FN is path, or "" when it has none.
std::string StoredIdentity(const std::string& projectFile, const std::string& path)
{
    const std::string text = ProjectTextOf(ReadBytes(projectFile));
    // Finds the element by its exact FN value, quotes included.
    const std::size_t at = text.find("FN=\"" + path + "\"");
    const std::size_t end = text.find("/>", at);
    const std::size_t fid = text.find(" FID=\"", at);
    // An FID found after the element's "/>" belongs to a later file and does not count.
    if (at == std::string::npos || fid == std::string::npos || fid > end) {
        return "";
    }
    // Skips the six characters of ` FID="` and takes the 16 hex digits that follow.
    return text.substr(fid + 6, 16);
}

std::string HexOf(std::uint64_t value)
{
    std::ostringstream text;
    // Sixteen uppercase hex digits, zero-padded, so that 255 becomes 00000000000000FF.
    text << std::uppercase << std::hex << std::setw(16) << std::setfill('0') << value;
    return text.str();
}

TEST(ProjectIdentity, AFileChangedAfterItsScanIsToldAtOpenHoweverTheProjectWasSavedOrCopied)
{
    // How the project that is opened at last came to be, around an edit of b.txt that keeps
    // its size and times, made in an earlier tick of the clock than the last save or copy.
    struct TCase {
        // One way the opened project came to be, around the edit of b.txt.
        const char* Name;
        bool EditBeforeFirstSave;
        bool SavedAgain; // opened after the edit and saved under another name
        bool Copied; // copied over itself after the edit: a new file, a new time
    };
    const TCase cases[] = {
        {"edited between the scan and the first save", true, false, false},
        {"edited, then the project re-saved", false, true, false},
        {"edited, then the project copied over itself", false, false, true},
        {"edited, re-saved and copied", false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        TDFinder scanned;
        TDGroup* group = AddGroup(scanned, 1);
        const std::string a = tree.AddFile("d/a.txt", "same bytes");
        const std::string b = tree.AddFile("d/b.txt", "same bytes");
        const std::string other = tree.AddFile("e/c.txt", "same bytes");
        // Three equal files. c.txt lives in another folder, so only b.txt is ever edited.
        for (const std::string& path : {a, b, other}) {
            AddListedFile(scanned, group, path);
        }
        // The second listed file is b.txt, and its identity from the listing is what every later
        // check compares against.
        const std::uint64_t listedB = scanned.Files[1]->Identity;
        ASSERT_NE(listedB, 0u);
        // Overwrites b.txt's first bytes while keeping its size and times, then waits until a
        // later change would get a later change time.
        const auto edit = [&] {
            tree.OverwriteKeepingTimes("d/b.txt", 0, "SAME");
            tree.WaitForLaterChangeTime("d/b.txt");
        };

        TProject project;
        std::string errorText;
        std::string saved = tree.Path("p.twrk");
        if (c.EditBeforeFirstSave) {
            edit();
        }
        // The save stores what the scan listed, even when b.txt has been edited since.
        ASSERT_TRUE(project.SaveAs(saved, scanned, TSettings::Defaults(), errorText));
        // Every file carries what the scan listed, in the project's own text.
        EXPECT_EQ(StoredIdentity(saved, a), HexOf(scanned.Files[0]->Identity));
        EXPECT_EQ(StoredIdentity(saved, b), HexOf(listedB));
        if (!c.EditBeforeFirstSave) {
            // Waits until after the project's change time before editing, so the edit is newer
            // than the save.
            tree.WaitForLaterChangeTime("p.twrk");
            edit();
        }
        if (c.SavedAgain) {
            TDFinder read;
            TSettings settings = TSettings::Defaults();
            ASSERT_TRUE(project.Open(saved, read, settings, errorText)) << errorText;
            saved = tree.Path("again.twrk");
            // Re-saving the read results must carry the listed identity through, not the one the
            // disk now shows.
            ASSERT_TRUE(project.SaveAs(saved, read, settings, errorText));
            EXPECT_EQ(StoredIdentity(saved, b), HexOf(listedB)) << "carried unchanged";
        }
        if (c.Copied) {
            // Copying gives a new inode and a new time, and the rename puts the copy in the
            // project's place.
            const std::string copy = tree.Path("copy.tmp");
            std::filesystem::copy_file(saved, copy);
            std::filesystem::rename(copy, saved);
        }

        TDFinder read;
        TSettings settings = TSettings::Defaults();
        TProjectFileReport report;
        ASSERT_TRUE(project.Open(saved, read, settings, errorText, &report)) << errorText;
        EXPECT_TRUE(report.Missing.empty());
        // Only b.txt is reported as changed, and nothing is reported missing.
        EXPECT_EQ(report.Changed, std::vector<std::string> {b});
        // The changed file stays, with what its scan listed: Perform refuses it by that.
        ASSERT_EQ(read.Files.Count(), 3);
        EXPECT_EQ(read.Files[1]->FullPath(), b);
        EXPECT_EQ(read.Files[1]->Identity, listedB);
        EXPECT_EQ(read.Files[0]->Identity, scanned.Files[0]->Identity);
        EXPECT_EQ(read.Files[2]->Identity, scanned.Files[2]->Identity);
    }
}

// Looks files up as a system that gave the disk another device number after a restart.
class TOtherDeviceCalls : public platform::TSysCalls {
public:
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        // The real statx runs first, and only successful results get shifted device numbers.
        const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
        if (result == 0) {
            // Shifting both parts of the device number changes any identity built from it, while
            // inode, size and times stay the same.
            out->stx_dev_major += 7;
            out->stx_dev_minor += 3;
        }
        return result;
    }
};

TEST(ProjectIdentity, AnEditKeepingSizeAndTimesIsToldAtOpenButANewDeviceNumberIsNoChange)
{
    const struct {
        const char* Name;
        // The records know the scan's identities (else: a project written before projects
        // kept them, or by another writer: no FID, judged by the project's save time).
        bool Identities;
        // Opened on a system that gave the disk another device number after a restart.
        bool Renumbered;
    } cases[] = {
        {"with identities, the disk renumbered", true, true},
        {"with identities", true, false},
        {"without identities", false, false},
    };
    for (const auto& c : cases) {
        TTempTree tree;
        TDFinder scanned;
        TDGroup* group = AddGroup(scanned, 1);
        const std::string a = tree.AddFile("a.txt", "same");
        const std::string b = tree.AddFile("b.txt", "same");
        for (const std::string& path : {a, b}) {
            TDImage* image = AddListedFile(scanned, group, path);
            // A zero identity means no FID is written, so the reader must fall back on the
            // project's save time.
            if (!c.Identities) {
                image->Identity = 0;
            }
        }
        // Waits until after b.txt's last change before saving, so the project is newer than the
        // file it lists.
        tree.WaitForLaterChangeTime("b.txt");
        TProject project;
        std::string errorText;
        ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), scanned, TSettings::Defaults(), errorText));
        // FID appears in the text exactly when the records carry identities.
        EXPECT_EQ(ProjectTextOf(ReadBytes(tree.Path("p.twrk"))).find("FID") != std::string::npos,
            c.Identities)
            << c.Name;

        TOtherDeviceCalls renumbered;
        platform::TSysCalls system;
        // The renumbering calls apply to the Open calls below, which is when the reader compares
        // identities.
        platform::TScopedSysCalls scoped(c.Renumbered ? renumbered : system);
        // The same project is opened twice: first with nothing changed, then after b.txt is
        // edited.
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (edited ? ", b.txt edited" : ", nothing changed"));
            if (edited) {
                tree.WaitForLaterChangeTime("p.twrk");
                // The edit keeps b.txt's size and times, so only its identity or its change time
                // can reveal it.
                tree.OverwriteKeepingTimes("b.txt", 0, "SAME");
            }
            TDFinder read;
            TSettings settings = TSettings::Defaults();
            TProjectFileReport report;
            ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, settings, errorText, &report));
            EXPECT_EQ(report.Changed,
                edited ? std::vector<std::string> {b} : std::vector<std::string> {});
            ASSERT_EQ(read.Files.Count(), 2);
            for (std::int32_t k = 0; k < 2; ++k) {
                // The listed identities pass through unchanged either way.
                EXPECT_EQ(read.Files[k]->Identity, scanned.Files[k]->Identity);
            }
        }
    }
}

TEST(ProjectIdentity, AfterADriveThatKeepsNoInodeNumbersIsMountedAgainOnlyANewSizeOrTimeIsAChange)
{
    // a.txt and b.txt on a drive of the type, listed, saved in a project elsewhere; then the
    // drive is mounted again, which numbers every file anew, and b.txt changes as the case says.
    struct TCase {
        const char* Name;
        std::function<void(TTempTree&)> Change;
        // What opening the project names as changed where the drive keeps no inode numbers.
        std::vector<std::string> Changed;
    };
    const std::vector<TCase> cases = {
        {"nothing changed", [](TTempTree&) {}, {}},
        {"b.txt written, a new modification time",
            [](TTempTree& tree) {
                tree.PatchByte("drive/b.txt", 1, 'X');
                tree.SetTimes("drive/b.txt", 1600000000, 1600000100);
            },
            {"b.txt"}},
        {"b.txt grown", [](TTempTree& tree) { tree.AddFile("drive/b.txt", "same, and more"); },
            {"b.txt"}},
        // Only the bytes tell; Perform compares them with the kept copy's.
        {"b.txt edited, size and times kept",
            [](TTempTree& tree) { tree.OverwriteKeepingTimes("drive/b.txt", 1, "X"); }, {}},
    };
    for (const TCase& c : cases) {
        // Three types that keep no inode numbers, and ext4 as a type whose changed numbers do
        // count.
        for (const char* type : {"exfat", "msdos", "fuse.sshfs", "ext4"}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + type);
            const bool kept = std::string(type) == "ext4";
            TTempTree tree;
            const std::string a = tree.AddFile("drive/a.txt", "same");
            const std::string b = tree.AddFile("drive/b.txt", "same");
            // Both files get the same fixed times, so a change to them is the only time
            // difference.
            tree.SetTimes("drive/a.txt", 1600000000, 1600000000);
            tree.SetTimes("drive/b.txt", 1600000000, 1600000000);
            testing_support::TRenumberingDrive drive(tree.Path("drive"), type, "host:/share");
            // The drive's calls serve the listing, the save and the later Open alike.
            platform::TScopedSysCalls scoped(drive);
            TDFinder scanned;
            TDGroup* group = AddGroup(scanned, 1);
            for (const std::string& path : {a, b}) {
                AddListedFile(scanned, group, path);
            }
            TProject project;
            std::string errorText;
            ASSERT_TRUE(
                project.SaveAs(tree.Path("p.twrk"), scanned, TSettings::Defaults(), errorText));

            // Remounting gives every file on the drive a new number.
            drive.Remount();
            c.Change(tree);
            TDFinder read;
            TSettings settings = TSettings::Defaults();
            TProjectFileReport report;
            ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, settings, errorText, &report));
            std::vector<std::string> expected;
            // For ext4 both files count as changed. For the other types only the case's own list
            // counts.
            for (const std::string& name :
                kept ? std::vector<std::string> {"a.txt", "b.txt"} : c.Changed) {
                expected.push_back(tree.Path("drive/" + name));
            }
            EXPECT_EQ(report.Changed, expected);
            ASSERT_EQ(read.Files.Count(), 2);
            for (std::int32_t k = 0; k < 2; ++k) {
                // InodeKept records whether the drive's type keeps inode numbers.
                EXPECT_EQ(read.Files[k]->InodeKept, kept);
                EXPECT_EQ(read.Files[k]->Identity, scanned.Files[k]->Identity) << "carried";
            }
        }
    }
}

TEST(ProjectReader, AFileThatIsNoProjectIsToldFromItsFirstBytesWithoutReadingTheRest)
{
    TTempTree tree;
    const std::string projectBytes = ProjectFileOf(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><Mode>0</Mode><Similarity>95"
        "</Similarity><DoNotCompareExt>False</DoNotCompareExt><ScanEqualExtOnly>False"
        "</ScanEqualExtOnly><Folders></Folders></Project>");
    // 3 GiB, so reading such a file whole would be noticed in the watched reads.
    constexpr std::int64_t Huge = std::int64_t(3) << 30; // sparse: takes no room on the disk
    // A byte count that fits a file of 64 MiB, the prefix, then zeros (a damaged file, or
    // another program's that begins so).
    constexpr std::int64_t Zeros = std::int64_t(64) << 20;
    std::string zerosHead;
    // The count is the file size minus the four count bytes, so the count alone looks sound.
    for (int k = 0; k < 4; ++k) {
        zerosHead += char((std::uint32_t(Zeros - 4) >> (8 * k)) & 0xFF);
    }
    zerosHead += ScramblePrefix;
    // The end of the count and prefix, beyond which most cases must never read.
    const off_t headEnd = off_t(4 + ScramblePrefix.size());
    // Each case gives the file's head, its length, the expected cause, and the furthest offset the
    // reader may reach.
    const struct {
        const char* Name;
        std::string Head;
        std::int64_t Size; // the file is made this long (0: as long as its head)
        std::string Cause;
        off_t ReadEnd; // reads go no further
    } cases[] = {
        {"a plain text file", "Hello, this is a letter.\n", 0, "This is not a project file.",
            headEnd},
        {"a huge file picked by mistake",
            "\x7F"
            "ELF\x02\x01\x01",
            Huge, "This is not a project file.", headEnd},
        {"shorter than a byte count and prefix", std::string("\x05\x00\x00\x00qh", 6), 0,
            "This is not a project file.", headEnd},
        {"a project's first bytes on a huge file", projectBytes.substr(0, 64), Huge,
            "The project file is damaged: it is longer than its byte count says.", headEnd},
        {"a project cut short", projectBytes.substr(0, projectBytes.size() - 1), 0,
            "The project file is damaged: it is shorter than its byte count says.", headEnd},
        // Its text is read a piece at a time, and the first piece shows that it is no XML.
        {"a project's byte count and prefix, then zeros", zerosHead, Zeros,
            "The project file is damaged: Start tag expected (at character 1).",
            headEnd + off_t(ProjectReadPieceBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = tree.Path("picked");
        WriteBytes(path, c.Head);
        if (c.Size != 0) {
            // Extending the file adds zeros beyond the head without writing them.
            std::filesystem::resize_file(path, std::uintmax_t(c.Size));
        }
        testing_support::TWatchedCalls calls;
        platform::TScopedSysCalls scoped(calls);
        TProject project;
        TDFinder finder;
        TSettings settings = TSettings::Defaults();
        std::string errorText;
        EXPECT_FALSE(project.Open(path, finder, settings, errorText));
        EXPECT_EQ(errorText, "Error while opening " + path + "\r\n" + c.Cause);
        // ReadEnd is the furthest offset read from the path, and it must not pass the case's
        // limit.
        EXPECT_LE(calls.ReadEnd(path), c.ReadEnd);
    }
}

// The byte offset, in a project file's data after its byte count and prefix, at which the
// character at index k of the project text begins once scrambled.
std::size_t ScrambledOffset(const QString& text, qsizetype k)
{
    // ScrambleText output includes the prefix, so its size is subtracted. For example, k = 0 gives
    // 0.
    return std::size_t(ScrambleText(QStringView(text).left(k)).toUtf8().size()) -
        ScramblePrefix.size();
}

// The reader takes the text a piece at a time: whatever falls on the boundary between two
// pieces, a character cut in two or the end of the project element, it reads what the text
// holds and refuses what follows the project.
TEST(ProjectReader, WhateverFallsBetweenTwoPiecesOfTheTextIsReadAsTheTextHoldsIt)
{
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><Mode>0</Mode><Similarity>95"
        "</Similarity><DoNotCompareExt>False</DoNotCompareExt><ScanEqualExtOnly>False"
        "</ScanEqualExtOnly>");
    // Characters of two, three and four bytes once scrambled, whatever their position.
    const QString wide = QStringLiteral(u"\u0142\u20AC\U0001F600");
    const std::string folder = "/caf" + wide.toStdString() + "/";
    const QString folders = QStringLiteral("<Folders><Folder V=\"0\">") +
        QString::fromStdString(folder) + QStringLiteral("</Folder></Folders>");
    // The error that data after the project element produces.
    const std::string extra = "The project file is damaged: Extra content at end of document";
    // Reads the text; an empty error: it must read, with its folder.
    const auto readsAsItHolds = [&](const QString& text, const std::string& error) {
        TDFinder finder;
        TSettings settings = TSettings::Defaults();
        std::string errorText;
        const bool read =
            ReadProjectData(ProjectFileOf(text.toStdString()), finder, settings, errorText);
        if (error.empty()) {
            EXPECT_TRUE(read) << errorText;
            // An empty string stands in when the folder count is wrong, so the comparison fails
            // with a readable value.
            EXPECT_EQ(finder.Folders.size() == 1 ? finder.Folders[0].Folder : "", folder);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(errorText.rfind(error, 0), 0u) << errorText;
        }
    };

    // Each case gives a tail, a mark inside it to place the boundary across, and the expected
    // result.
    const struct {
        const char* Name;
        QString Tail; // follows the padding
        QString Mark; // the boundary falls after each of its bytes in turn
        std::string Error; // the start of the error text; empty: the project reads
    } cases[] = {
        {"characters cut in two", folders + QStringLiteral("</Project>"), wide, ""},
        {"the end of the project, then another project",
            folders + QStringLiteral("</Project><Project/>"), QStringLiteral("</Project>"), extra},
        {"the end of the project and blanks, then a comment and another project",
            folders + QStringLiteral("</Project> \r\n<!-- x --><Project/>"),
            QStringLiteral("</Project> \r\n"), extra},
        {"the end of the project, then blanks", folders + QStringLiteral("</Project>  \n"),
            QStringLiteral("</Project>  \n"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A comment pads the text: pairs of "x" move what follows on by three bytes once
        // scrambled, and a pair of "x" and "\u00E9" first by two or four more, so that the
        // paddings around the one that brings the mark to the end of the first piece put the
        // boundary after each of its bytes.
        const auto textWith = [&](const QString& start, qsizetype pairs) {
            return head + QStringLiteral("<!-- ") + start + QString(pairs * 2, u'x') +
                QStringLiteral(" -->") + c.Tail;
        };
        const QString unpadded = textWith({}, 0);
        // The number of pairs that brings the mark's start close to the end of the first piece, at
        // three bytes per pair.
        const auto nearest = qsizetype(
            (ProjectReadPieceBytes - ScrambledOffset(unpadded, unpadded.indexOf(c.Mark))) / 3);
        // Where the boundary fell, in bytes from the mark's start, up to the mark's end.
        std::set<std::size_t> fallsAt;
        std::size_t shortest = std::numeric_limits<std::size_t>::max();
        for (const QString& start :
            {QString(), QStringLiteral(u"x\u00E9"), QStringLiteral(u"\u00E9x")}) {
            // Tries paddings from twelve pairs short to two past that estimate, with each of the
            // three starts, to cover every byte offset.
            for (qsizetype pairs = nearest - 12; pairs <= nearest + 2; ++pairs) {
                const QString text = textWith(start, pairs);
                const qsizetype mark = text.indexOf(c.Mark);
                const std::size_t markStart = ScrambledOffset(text, mark);
                const std::size_t markEnd = ScrambledOffset(text, mark + c.Mark.size());
                // Skips paddings where the piece boundary falls outside the mark.
                if (markStart > ProjectReadPieceBytes || markEnd < ProjectReadPieceBytes) {
                    continue;
                }
                SCOPED_TRACE("boundary " + std::to_string(ProjectReadPieceBytes - markStart) +
                    " bytes into the mark of " + std::to_string(markEnd - markStart));
                readsAsItHolds(text, c.Error);
                // Records how many bytes into the mark the boundary fell.
                fallsAt.insert(ProjectReadPieceBytes - markStart);
                // The mark's byte length depends on parity, so only offsets up to its shortest
                // form are required.
                shortest = std::min(shortest, markEnd - markStart);
            }
        }
        // The boundary fell before the mark, after each of its bytes, and after its end.
        ASSERT_NE(shortest, std::numeric_limits<std::size_t>::max());
        // Every offset from the mark's start to its end must have been covered by some padding.
        for (std::size_t at = 0; at <= shortest; ++at) {
            EXPECT_TRUE(fallsAt.contains(at)) << at;
        }
    }

    // The text is UTF-8, whatever encoding its declaration names.
    QString latin = head + folders + QStringLiteral("</Project>");
    // Only the declaration changes. The folder's non-Latin characters would change if the text
    // were decoded as Latin-1.
    latin.replace(QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1"));
    readsAsItHolds(latin, "");
}

// A project file that cannot be read to its end, or that changes size while it is read, is
// refused with the cause, past its first piece as well as within it.
TEST(ProjectReader, AProjectThatCannotBeReadToItsEndIsRefusedWithTheCause)
{
    TTempTree tree;
    // One full piece of padding pushes the options and folders past the first piece.
    const std::string padding(ProjectReadPieceBytes, 'x');
    const std::string bytes =
        ProjectFileOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><!-- " + padding +
            " --><Mode>0</Mode><Similarity>95</Similarity><DoNotCompareExt>False</DoNotCompareExt>"
            "<ScanEqualExtOnly>False</ScanEqualExtOnly><Folders></Folders></Project>");
    const std::string path = tree.Path("p.twrk");
    // The offset where the second piece of text begins.
    const off_t pastFirstPiece = off_t(4 + ScramblePrefix.size() + ProjectReadPieceBytes);
    const struct {
        const char* Name;
        std::function<void(testing_support::TWatchedCalls&)> Setup;
        std::string Cause;
    } cases[] = {
        {"read whole", [](testing_support::TWatchedCalls&) {}, ""},
        {"a read error past the first piece",
            [&](testing_support::TWatchedCalls& calls) {
                calls.FailReadOf = path;
                // Reads of this file at or past that offset fail with EIO.
                calls.FailReadFrom = pastFirstPiece;
            },
            std::generic_category().message(EIO)},
        {"cut short while it is read",
            [&](testing_support::TWatchedCalls& calls) {
                calls.BeforeRead = [&](const std::string& read, off_t offset) {
                    if (read == path && offset >= pastFirstPiece) {
                        // Before a read past the first piece, the file is shortened to ten bytes
                        // beyond it.
                        std::filesystem::resize_file(path, std::uintmax_t(pastFirstPiece + 10));
                    }
                };
            },
            "The project file is damaged: it is shorter than its byte count says."},
        {"grown while it is read",
            [&](testing_support::TWatchedCalls& calls) {
                calls.BeforeRead = [&](const std::string& read, off_t offset) {
                    if (read == path && offset >= pastFirstPiece &&
                        std::filesystem::file_size(path) == bytes.size()) {
                        std::ofstream(path, std::ios::binary | std::ios::app) << "more";
                    }
                };
            },
            std::generic_category().message(EFBIG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The file is written fresh for each case, because earlier cases resized it.
        WriteBytes(path, bytes);
        testing_support::TWatchedCalls calls;
        c.Setup(calls);
        platform::TScopedSysCalls scoped(calls);
        TProject project;
        TDFinder finder;
        finder.Folders.push_back({"/keep/", 0});
        TSettings settings = TSettings::Defaults();
        std::string errorText;
        // Open succeeds only in the case without a cause.
        EXPECT_EQ(project.Open(path, finder, settings, errorText), c.Cause.empty());
        if (c.Cause.empty()) {
            // A successful read replaces the preset folder with the project's empty list, while a
            // refused one keeps it.
            EXPECT_TRUE(finder.Folders.empty()) << errorText;
        } else {
            EXPECT_EQ(errorText, "Error while opening " + path + "\r\n" + c.Cause);
            EXPECT_EQ(finder.Folders.size(), 1u);
        }
    }
}

// ---- saving ---------------------------------------------------------------------------------

TEST(ProjectSave, IntoAMissingFolderFailsWithTheSaveErrorText)
{
    TTempTree tree;
    const std::string target = tree.Path("missing/out.file");
    const std::string expected =
        "Error while saving " + target + "\r\n" + std::generic_category().message(ENOENT);
    TDFinder finder;
    const TSettings settings = TSettings::Defaults();
    TProject project;
    std::string errorText;

    EXPECT_FALSE(project.SaveAs(target, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    // SaveAs records the target as FileName even when writing fails.
    EXPECT_EQ(project.FileName, target);
    // The exports report the same error text for the same missing folder.
    EXPECT_FALSE(project.ExportCsv(target, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    EXPECT_FALSE(project.ExportXml(target, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    // No write creates the missing folder.
    EXPECT_FALSE(tree.Exists("missing"));
}

// Makes one step of writing a file fail with the given error.
class TFailingCalls : public platform::TSysCalls {
public:
    // The writing steps that can be made to fail: creating the file, writing, flushing, closing
    // and renaming into place.
    enum TStep { fsCreate, fsWrite, fsFsync, fsClose, fsRename };
    TFailingCalls(TStep step, int error)
        : FStep(step)
        , FError(error)
    { }

    int Open(const char* path, int flags, mode_t mode) override
    {
        // Only opens that create a file fail, so reads and other opens still work.
        if (FStep == fsCreate && (flags & O_CREAT) != 0) {
            return Fail();
        }
        return TSysCalls::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t count) override
    {
        // A short write first, as a full disk gives it.
        if (FStep == fsWrite) {
            if (!FWroteOnce && count > 1) {
                FWroteOnce = true;
                return TSysCalls::Write(fd, buffer, count / 2);
            }
            return Fail();
        }
        return TSysCalls::Write(fd, buffer, count);
    }
    int Fsync(int fd) override { return FStep == fsFsync ? Fail() : TSysCalls::Fsync(fd); }
    int Close(int fd) override
    {
        // The real close runs first, so the descriptor is released even when failure is reported.
        const int result = TSysCalls::Close(fd);
        return FStep == fsClose ? Fail() : result;
    }
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        return FStep == fsRename ? Fail() : TSysCalls::Rename(from, to, flags);
    }

private:
    // Sets errno and returns -1, as a failing system call does.
    int Fail()
    {
        errno = FError;
        return -1;
    }
    TStep FStep;
    int FError;
    bool FWroteOnce = false;
};

TEST(ProjectSave, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    const struct {
        TFailingCalls::TStep Step;
        int Error;
    } cases[] = {
        {TFailingCalls::fsCreate, EACCES},
        {TFailingCalls::fsWrite, ENOSPC},
        {TFailingCalls::fsFsync, EIO},
        {TFailingCalls::fsClose, EIO},
        {TFailingCalls::fsRename, EXDEV},
    };
    for (const auto& c : cases) {
        TTempTree tree;
        // An old project is in place, and it must survive every failed write.
        const std::string target = tree.AddFile("project.twrk", "the old project");
        TDFinder finder;
        TDGroup* group = AddGroup(finder, 1);
        AddFile(finder, group, "/d/a", 5);
        AddFile(finder, group, "/d/b", 5);
        const TSettings settings = TSettings::Defaults();
        TProject project;
        // With FileName set, Save writes to the existing file.
        project.FileName = target;

        // The unary + turns each captureless lambda into a plain function pointer, so the list has
        // a single element type.
        const auto attempts = {
            +[](TProject& p, const TDFinder& f, const TSettings& s, std::string& e) {
                return p.Save(f, s, e);
            },
            +[](TProject& p, const TDFinder& f, const TSettings& s, std::string& e) {
                return p.ExportCsv(p.FileName, f, s, e);
            },
            +[](TProject& p, const TDFinder& f, const TSettings& s, std::string& e) {
                return p.ExportXml(p.FileName, f, s, e);
            },
        };
        for (const auto attempt : attempts) {
            // New calls for each attempt, so the short first write happens again every time.
            TFailingCalls calls(c.Step, c.Error);
            platform::TScopedSysCalls scoped(calls);
            std::string errorText;
            EXPECT_FALSE(attempt(project, finder, settings, errorText)) << c.Step;
            // Every writer reports the failing step's errno in the same save error text.
            EXPECT_EQ(errorText,
                "Error while saving " + target + "\r\n" + std::generic_category().message(c.Error));
        }
        EXPECT_EQ(tree.ReadFile("project.twrk"), "the old project") << c.Step;
        std::vector<std::string> left;
        // Only the old project may remain, so no partly written file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(tree.Root())) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string> {"project.twrk"}) << c.Step;
    }
}

TEST(ProjectSave, ReplacesTheFileALinkLeadsToAndKeepsItsPermissions)
{
    TTempTree tree;
    const std::string real = tree.AddFile("real.twrk", "old");
    tree.SetMode("real.twrk", 0640);
    const std::string link = tree.AddSymlink("link.twrk", real);
    TDFinder finder;
    TProject project;
    std::string errorText;
    // Saving through the link writes a new empty project.
    ASSERT_TRUE(project.SaveAs(link, finder, TSettings::Defaults(), errorText)) << errorText;

    // The link stays a link, and the file it leads to receives the new bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // 308 bytes is the length of the fixed empty-project bytes in the first test.
    EXPECT_EQ(ReadBytes(real).size(), 308u);
    // The target's 0640 permissions are kept in the replacement.
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
}

TEST(ProjectSave, NoWriterFollowsALinkThatAnotherUserPutInASharedFolder)
{
    // Another user's link, in a folder like /tmp, to a file of the user's own: the project,
    // the autosave and the exports are refused with the reason, and the file keeps its bytes.
    TTempTree tree;
    const std::string important = tree.AddFile("home/important.txt", "keep me\n");
    tree.SetMode("home/important.txt", 0600);
    // A link owned by another user. An empty result means the test could not create one here.
    const std::string planted = tree.AddPlantedLink("shared/p.twrk", important);
    if (planted.empty()) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    // The expected error is the system error text for ForeignLinkCode.
    const std::string expected = "Error while saving " + planted + "\r\n" +
        platform::TSysError {platform::ForeignLinkCode}.Text();
    TDFinder finder;
    const TSettings settings = TSettings::Defaults();
    TProject project;
    std::string errorText;

    EXPECT_FALSE(project.SaveAs(planted, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    EXPECT_FALSE(project.ExportCsv(planted, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    EXPECT_FALSE(project.ExportXml(planted, finder, settings, errorText));
    EXPECT_EQ(errorText, expected);
    // The file behind the link keeps its bytes, and the link still points at it.
    EXPECT_EQ(ReadBytes(important), "keep me\n");
    EXPECT_EQ(std::filesystem::read_symlink(planted), important);
}

TEST(ProjectSave, ReportsProgressBeforeEvery10000thFileOfSaveAndXmlExport)
{
    TTempTree tree;
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 1);
    // 25000 files in one group, enough for two multiples of 10000.
    for (int k = 0; k < 25000; ++k) {
        AddFile(finder, group, "/d/f" + std::to_string(k));
    }
    std::vector<std::int32_t> reported;
    TProject project;
    // The callback records each file number that progress is reported for.
    project.OnProgress = [&](std::int32_t fileNumber) { reported.push_back(fileNumber); };
    std::string errorText;

    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, TSettings::Defaults(), errorText));
    // Reports come at files 10000 and 20000; 25000 is not reached as a further multiple.
    EXPECT_EQ(reported, (std::vector<std::int32_t> {10000, 20000}));
    reported.clear();
    ASSERT_TRUE(project.ExportXml(tree.Path("p.xml"), finder, TSettings::Defaults(), errorText));
    EXPECT_EQ(reported, (std::vector<std::int32_t> {10000, 20000}));
}

// ---- numbers and exports --------------------------------------------------------------------

TEST(ProjectWriters, NumbersIgnoreACommaDecimalLocale)
{
    TScopedLocale german("de_DE");
    // Confirms the comma locale took effect, so the checks below are meaningful.
    ASSERT_EQ(QLocale().decimalPoint(), QStringView(u","));
    TTempTree tree;
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 1);
    AddFile(finder, group, "/d/a")->Similarity = 1.0f;
    AddFile(finder, group, "/d/b")->Similarity = 0.95f;
    TSettings settings = TSettings::Defaults();
    settings.Similarity = 95.5f;
    TProject project;
    std::string errorText;

    ASSERT_TRUE(project.SaveAs(tree.Path("p.twrk"), finder, settings, errorText));
    const std::string text = ProjectTextOf(ReadBytes(tree.Path("p.twrk")));
    // Numbers are written with a point regardless of the locale's decimal comma.
    EXPECT_NE(text.find("<Similarity>95.5</Similarity>"), std::string::npos) << text;
    EXPECT_NE(text.find("S=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("S=\"0.949999988079071\""), std::string::npos) << text;

    ASSERT_TRUE(project.ExportCsv(tree.Path("p.csv"), finder, settings, errorText));
    const std::string csv = ReadBytes(tree.Path("p.csv"));
    // In the CSV the similarity is followed by the group number, and 1.0 is written as "1".
    EXPECT_NE(csv.find(",1,1\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",0.949999988079071,1\r\n"), std::string::npos) << csv;

    ASSERT_TRUE(project.ExportXml(tree.Path("p.xml"), finder, settings, errorText));
    const std::string xml = ReadBytes(tree.Path("p.xml"));
    EXPECT_NE(xml.find("Similarity=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("Similarity=\"0.949999988079071\""), std::string::npos) << xml;

    TDFinder read;
    TSettings readSettings = TSettings::Defaults();
    ASSERT_TRUE(project.Open(tree.Path("p.twrk"), read, readSettings, errorText)) << errorText;
    // The similarity option reads back as 95.5 under the same locale.
    EXPECT_EQ(readSettings.Similarity, 95.5f);
}

TEST(ProjectExport, DatesKeepTheirCenturyUnderALocaleWithTwoDigitYears)
{
    TScopedLocale german("de_DE");
    TTempTree tree;
    TDFinder finder;
    TDGroup* group = AddGroup(finder, 1);
    // 1965-06-01 and 2065-06-01, 09:30 UTC (the test program's zone).
    AddFile(finder, group, "/d/old")->LastWriteTime = platform::FileTimeFromUnix(-144685800, 0);
    AddFile(finder, group, "/d/new")->LastWriteTime = platform::FileTimeFromUnix(3011074200, 0);
    TSettings settings = TSettings::Defaults();
    // Date type 1 makes the date column show last-write times.
    settings.CompareDateType = 1;
    TProject project;
    std::string errorText;

    ASSERT_TRUE(project.ExportCsv(tree.Path("p.csv"), finder, settings, errorText));
    const std::string csv = ReadBytes(tree.Path("p.csv"));
    // Both years keep four digits, so 1965 and 2065 stay distinct.
    EXPECT_NE(csv.find(",01.06.1965 09:30:00,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",01.06.2065 09:30:00,"), std::string::npos) << csv;

    ASSERT_TRUE(project.ExportXml(tree.Path("p.xml"), finder, settings, errorText));
    const std::string xml = ReadBytes(tree.Path("p.xml"));
    EXPECT_NE(xml.find("FileDate=\"01.06.1965 09:30:00\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("FileDate=\"01.06.2065 09:30:00\""), std::string::npos) << xml;
}

// Two small groups with the awkward names: commas in a name and a folder, quotes, markup
// characters, a line break; the date column shows the last-write times.
void MakeExportFixture(TDFinder& finder, TSettings& settings)
{
    const TFileTime afternoon = platform::FileTimeFromUnix(1688221805, 0); // 2023-07-01 14:30:05
    const TFileTime midnight = platform::FileTimeFromUnix(1688256000, 0); // 2023-07-02 00:00
    const TFileTime older = platform::FileTimeFromUnix(1577836800, 0); // 2020-01-01
    const struct {
        std::int32_t Group;
        const char* Path;
        std::int64_t Size;
        std::uint8_t Check;
        float Similarity;
        TFileTime Written;
    } files[] = {
        {1, "/data/a,b.txt", 10, 2, 1.0f, afternoon},
        {1, "/data/sub,dir/plain.txt", 10, 0, 0.95f, afternoon},
        {4, "/x/say \"hi\".txt", 3, 1, 1.0f, midnight},
        {4, "/x/amp&<>.txt", 3, 0, 0.5f, midnight},
        {4, "/x/line\nbreak.txt", 3, 0, 0.25f, midnight},
    };
    // A new group starts whenever the group number changes, so files must be listed grouped.
    TDGroup* group = nullptr;
    for (const auto& f : files) {
        if (group == nullptr || group->GroupNumber != f.Group) {
            group = AddGroup(finder, f.Group);
        }
        TDImage* file = AddFile(finder, group, f.Path, f.Size);
        file->CheckState = f.Check;
        file->Similarity = f.Similarity;
        file->CreationTime = older;
        file->LastAccessTime = older;
        file->LastWriteTime = f.Written;
    }
    // The export's date column shows last-write times.
    settings.CompareDateType = 1;
}

TEST(ProjectExport, CsvTextOfTwoGroupsIsExact)
{
    TTempTree tree;
    TDFinder finder;
    TSettings settings = TSettings::Defaults();
    MakeExportFixture(finder, settings);
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.ExportCsv(tree.Path("out.csv"), finder, settings, errorText)) << errorText;
    // Fields holding a comma, a quote or a line break are quoted, with quotes doubled. The line
    // number runs across groups. Midnight shows the date without a time.
    EXPECT_EQ(ReadBytes(tree.Path("out.csv")),
        "Checked, Line, FileName, Folder, FileSize, DateTime, Similarity, Group\r\n"
        "2,1,\"a,b.txt\",/data/,10,1 Jul 2023 14:30:05,1,1\r\n"
        "0,2,plain.txt,\"/data/sub,dir/\",10,1 Jul 2023 14:30:05,0.949999988079071,1\r\n"
        "1,3,\"say \"\"hi\"\".txt\",/x/,3,2 Jul 2023,1,4\r\n"
        "0,4,amp&<>.txt,/x/,3,2 Jul 2023,0.5,4\r\n"
        "0,5,\"line\nbreak.txt\",/x/,3,2 Jul 2023,0.25,4\r\n");
}

TEST(ProjectExport, XmlTextOfTwoGroupsIsExact)
{
    TTempTree tree;
    TDFinder finder;
    TSettings settings = TSettings::Defaults();
    MakeExportFixture(finder, settings);
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.ExportXml(tree.Path("out.xml"), finder, settings, errorText)) << errorText;
    // CRLF line ends and tab indents. Markup characters and the quote are escaped, and the newline
    // is a character reference.
    EXPECT_EQ(ReadBytes(tree.Path("out.xml")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Project>\r\n"
        "\t<G Number=\"1\">\r\n"
        "\t\t<File FileName=\"/data/a,b.txt\" FileSize=\"10\" "
        "FileDate=\"1 Jul 2023 14:30:05\" Similarity=\"1\" Checked=\"2\" />\r\n"
        "\t\t<File FileName=\"/data/sub,dir/plain.txt\" FileSize=\"10\" "
        "FileDate=\"1 Jul 2023 14:30:05\" Similarity=\"0.949999988079071\" "
        "Checked=\"0\" />\r\n"
        "\t</G>\r\n"
        "\t<G Number=\"4\">\r\n"
        "\t\t<File FileName=\"/x/say &quot;hi&quot;.txt\" FileSize=\"3\" "
        "FileDate=\"2 Jul 2023\" Similarity=\"1\" Checked=\"1\" />\r\n"
        "\t\t<File FileName=\"/x/amp&amp;&lt;&gt;.txt\" FileSize=\"3\" "
        "FileDate=\"2 Jul 2023\" Similarity=\"0.5\" Checked=\"0\" />\r\n"
        "\t\t<File FileName=\"/x/line&#10;break.txt\" FileSize=\"3\" "
        "FileDate=\"2 Jul 2023\" Similarity=\"0.25\" Checked=\"0\" />\r\n"
        "\t</G>\r\n"
        "</Project>");
}

TEST(ProjectExport, NamesThatCannotBeWrittenExactlyAreCounted)
{
    // A stray byte is no UTF-8 for either export; a control character is text for CSV but
    // cannot be carried by XML. Every file of a folder with a stray byte counts.
    const struct {
        // The paths of one case, and the inexact name counts expected from the CSV and the XML
        // export.
        std::vector<std::string> Paths;
        std::int64_t Csv;
        std::int64_t Xml;
    } cases[] = {
        {{"/x/plain.txt", "/x/caf\xC3\xA9.txt"}, 0, 0},
        {{"/x/a\xFF.txt", "/x/b\x01.txt", "/x/plain.txt"}, 1, 2},
        {{"/d\xFE/a.txt", "/d\xFE/b.txt"}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Paths.front());
        TTempTree tree;
        TDFinder finder;
        TDGroup* group = AddGroup(finder, 1);
        for (const std::string& path : c.Paths) {
            AddFile(finder, group, path);
        }
        TProject project;
        std::string errorText;
        // The count is preset to -1, so the test sees that each export sets it.
        std::int64_t inexact = -1;
        ASSERT_TRUE(project.ExportCsv(
            tree.Path("out.csv"), finder, TSettings::Defaults(), errorText, &inexact));
        EXPECT_EQ(inexact, c.Csv);
        inexact = -1;
        ASSERT_TRUE(project.ExportXml(
            tree.Path("out.xml"), finder, TSettings::Defaults(), errorText, &inexact));
        EXPECT_EQ(inexact, c.Xml);
        // A write that fails counts nothing.
        inexact = -1;
        // Writing into a missing folder fails and sets the count to 0.
        EXPECT_FALSE(project.ExportXml(
            tree.Path("none/out.xml"), finder, TSettings::Defaults(), errorText, &inexact));
        EXPECT_EQ(inexact, 0);
    }
    // The text names the count and the target, and notes that a project file keeps names exactly.
    EXPECT_EQ(InexactNamesText(2, "/r/out.csv"),
        "2 file names could not be written exactly to /r/out.csv: their bytes that are not "
        "UTF-8, and characters the file cannot hold, stand as U+FFFD (\xEF\xBF\xBD) there, so "
        "names may look alike in it.\r\nA project file keeps every name exactly.");
}

} // namespace
