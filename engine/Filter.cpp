/*
 * Implements TFilter's per-file decision, its registry load and save, and the helpers that
 * decision shares with the options. Matches wraps each rule in a lambda that is only run on
 * demand: exclude mode joins them with "or" and stops at the first hit, while include mode runs
 * only the rules in use and stops at the first miss. The Set methods keep each "|" text and the
 * list split from it in step, since Matches reads the lists and Save writes the texts. Load reads
 * every field, capping byte fields to their ranges, and Save writes them all and reports one
 * combined success.
 */
#include "engine/Filter.h"

#include "engine/FileTimeHelper.h"
#include "engine/Masks.h"
#include "engine/OptionValues.h"
#include "engine/RegistryAccess.h"
#include "engine/ZYUtils.h"

#include <QString>

#include <cmath>
#include <limits>

namespace {

const std::string SettingsSection = "Settings";
const std::string FoldersSection = "FiltFolders";

// The highest value RegReadByte accepts for each byte field: mode 0..1, size unit 0..2 (bytes, KB,
// MB), date kind 0..2.
constexpr std::uint8_t MaxFilterMode = 1;
constexpr std::uint8_t MaxSizeUnit = 2;
constexpr std::uint8_t MaxDateKind = 2;

// True when the file's date of the kind lies on the given side of the limit (sign -1 earlier,
// +1 later); an equal date is on neither side.
bool DateBeyond(const platform::TFindRecord& entry, std::uint8_t kind, double limit, int sign)
{
    // An all-zero file time gives 0 (1899-12-30), so a missing date counts as older than any
    // recent limit; a time that cannot be converted gives the current moment.
    const double date = FileTimeToLocalDateTime(FileTimeOfKind(entry, kind));
    // The sign turns the comparison into a side test: an earlier file gives -1, times -1 is +1, a
    // hit for the older rule; a date equal to the millisecond gives 0 and hits neither rule.
    return CompareDateTimes(date, limit) * sign > 0;
}

} // namespace

// ---- helpers --------------------------------------------------------------------------------

std::int64_t SizeUnitBytes(std::uint8_t unit)
{
    switch (unit) {
    case 0:
        return 1;
    case 1:
        return 1024;
    case 2:
        return 1048576;
    default:
        return 0;
    }
}

std::int64_t SizeLimitBytes(std::int64_t limit, std::uint8_t unit)
{
    std::int64_t bytes = 0;
    // On overflow the product is clamped by the sign of the limit, e.g. 2^53 KB is 2^63 bytes, one
    // past the largest value, so the result is the largest int64.
    if (__builtin_mul_overflow(limit, SizeUnitBytes(unit), &bytes)) {
        return limit < 0 ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    }
    return bytes;
}

platform::TFileTime FileTimeOfKind(const platform::TFindRecord& entry, std::uint8_t kind)
{
    // Kind 0 and any out-of-range kind both read the creation time.
    switch (kind) {
    case 1:
        return entry.LastWriteTime;
    case 2:
        return entry.LastAccessTime;
    default:
        return entry.CreationTime;
    }
}

int CompareDateTimes(double a, double b)
{
    // A NaN date is neither earlier nor later, so DateBeyond never hits on it.
    if (std::isnan(a) || std::isnan(b)) {
        return 0;
    }
    // Within the calendar's years the count of milliseconds is exact in a double; beyond it
    // the plain comparison is as good.
    constexpr double Limit = 1.0e9;
    // Below 1e9 days the millisecond count (at most 8.64e16) fits a long long; e.g. 0.5 and
    // 0.5000000001 both round to 43200000 ms and compare equal.
    if (std::fabs(a) < Limit && std::fabs(b) < Limit) {
        const long long ma = std::llround(a * 86400000.0);
        const long long mb = std::llround(b * 86400000.0);
        return ma < mb ? -1 : (ma > mb ? 1 : 0);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string FileNameOfPath(const std::string& path)
{
    // Only "/" separates folders; a path without one is taken as a bare name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Where the extension starts, or npos when the name has none.
std::size_t ExtensionStart(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    // For ".bashrc" the only dot is first, so there is no extension; "a.tar.gz" gives ".gz" and
    // "a." gives ".".
    return dot == 0 ? std::string::npos : dot;
}

} // namespace

std::string LowerCaseExtension(const std::string& fileName)
{
    const std::size_t start = ExtensionStart(fileName);
    if (start == std::string::npos) {
        return {};
    }
    // The lower-casing works on the text form and the result is turned back into bytes.
    return NameBytes(LowerCaseText(NameText(std::string_view(fileName).substr(start))));
}

std::string NameWithoutExtension(const std::string& fileName)
{
    const std::size_t start = ExtensionStart(fileName);
    return start == std::string::npos ? fileName : fileName.substr(0, start);
}

bool ListHoldsText(const std::vector<std::string>& list, const std::string& text)
{
    // Both sides are brought to composed form before the case-insensitive compare, so a
    // precomposed accent equals a letter followed by a combining accent; the scan is linear.
    const QString wanted = ComposedText(NameText(text));
    for (const std::string& item : list) {
        if (ComposedText(NameText(item)).compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// The word test on lower-cased texts: the word occurs in the text or matches it as a mask.
bool WordHits(const QString& lowerText, const QString& lowerWord)
{
    // Contains would find an empty word in every text, so an empty word is tried only as a mask.
    return (!lowerWord.isEmpty() && lowerText.contains(lowerWord)) ||
        MatchesMask(lowerText, lowerWord);
}

} // namespace

bool MatchesAnyWord(const std::string& text, const std::vector<std::string>& words)
{
    // With no words nothing can hit, and the text is not lowered at all.
    if (words.empty()) {
        return false;
    }
    const QString lowerText = LowerCaseNameText(text);
    for (const std::string& word : words) {
        if (WordHits(lowerText, LowerCaseNameText(word))) {
            return true;
        }
    }
    return false;
}

bool MatchesAnyWordOfPath(
    const std::string& path, const std::vector<std::string>& words, bool matchFullPath)
{
    if (words.empty()) {
        return false;
    }
    // The name is lowered once for all words, and the full path only when the box is on.
    const QString lowerName = LowerCaseNameText(NameWithoutExtension(FileNameOfPath(path)));
    const QString lowerPath = matchFullPath ? LowerCaseNameText(path) : QString();
    for (const std::string& word : words) {
        const QString lowerWord = LowerCaseNameText(word);
        // "Match full path" widens the test: a word without "/" still matches the name as it
        // does without the box, so "DSC*" keeps finding DSC0001.jpg.
        if (matchFullPath && WordHits(lowerPath, lowerWord)) {
            return true;
        }
        // With the box on, "photos/" is tested against the path alone; without the box every word
        // is also tried on the name.
        if ((!matchFullPath || !lowerWord.contains(QLatin1Char('/'))) &&
            WordHits(lowerName, lowerWord)) {
            return true;
        }
    }
    return false;
}

// ---- TFilter --------------------------------------------------------------------------------

void TFilter::SetExcludeExt(const std::string& text)
{
    // Save writes the text, while Matches reads the list.
    FiltExcludeExt = text;
    SplitDelimitedText(FiltExcludeExtList, text, '|');
}

void TFilter::SetExcludeFileNameWords(const std::string& text)
{
    FiltExcludeFileNameWords = text;
    SplitDelimitedText(FiltExcludeFileNameWordList, text, '|');
}

void TFilter::SetExcludeFolderNameWords(const std::string& text)
{
    FiltExcludeFolderNameWords = text;
    SplitDelimitedText(FiltExcludeFolderNameWordList, text, '|');
}

bool TFilter::MatchesExcludeNameWords(const std::string& fileName) const
{
    // The switch is tested here, so the nameHit lambda needs no gate of its own.
    if (!FiltDoNotMarkFileNames) {
        return false;
    }
    return MatchesAnyWord(NameWithoutExtension(fileName), FiltExcludeFileNameWordList);
}

bool TFilter::Matches(const std::string& folder, const platform::TFindRecord& entry) const
{
    auto folderHit = [&] {
        // Listed folders match by path prefix, and folder words only when their box is on; folder
        // is the containing folder of the entry.
        for (const std::string& listed : FiltFolders) {
            if (PathStartsWith(folder, listed)) {
                return true;
            }
        }
        return FiltDoNotMarkFolderNames && MatchesAnyWord(folder, FiltExcludeFolderNameWordList);
    };
    auto extHit = [&] {
        // ".JPG" becomes "*.jpg" and is looked up in the pattern list; a name without an extension
        // gives "*", which hits only a "*" pattern.
        return !FiltExcludeExtList.empty() &&
            ListHoldsText(FiltExcludeExtList, "*" + LowerCaseExtension(entry.Name));
    };
    auto nameHit = [&] { return MatchesExcludeNameWords(entry.Name); };
    auto smallHit = [&] {
        // A limit of 0 or below can never be undercut, so it gives no hit, and an invalid unit
        // gives none either.
        return FiltDoNotMarkSmallerFileSize && FiltSmallerFileSize > 0 &&
            SizeUnitBytes(FiltSmallerFileSizeType) != 0 &&
            entry.Size < SizeLimitBytes(FiltSmallerFileSize, FiltSmallerFileSizeType);
    };
    auto bigHit = [&] {
        // There is no positive check here: a limit of 0 hits every file of one byte or more.
        return FiltDoNotMarkBiggerFileSize && SizeUnitBytes(FiltBiggerFileSizeType) != 0 &&
            entry.Size > SizeLimitBytes(FiltBiggerFileSize, FiltBiggerFileSizeType);
    };
    auto oldHit = [&] {
        return FiltDoNotMarkOlderFiles &&
            DateBeyond(entry, FilterDateOlderType, FiltOlderFilesDate, -1);
    };
    auto newHit = [&] {
        return FiltDoNotMarkNewerFiles &&
            DateBeyond(entry, FilterDateNewerType, FiltNewerFilesDate, +1);
    };

    // Exclude mode: the first rule that hits decides, and the date rules, which convert times, run
    // only when every earlier rule missed.
    if (FilterMode == 0) {
        return folderHit() || extHit() || nameHit() || smallHit() || bigHit() || oldHit() ||
            newHit();
    }

    // Include mode: every rule in use must match. A listed folder and a folder word are one
    // rule, and the extension rule is in use when the list holds a pattern.
    if ((!FiltFolders.empty() || FiltDoNotMarkFolderNames) && !folderHit()) {
        return false;
    }
    // The extension rule has no switch: a non-empty list puts it in use.
    if (!FiltExcludeExtList.empty() && !extHit()) {
        return false;
    }
    if (FiltDoNotMarkFileNames && !nameHit()) {
        return false;
    }
    if (FiltDoNotMarkSmallerFileSize && !smallHit()) {
        return false;
    }
    if (FiltDoNotMarkBiggerFileSize && !bigHit()) {
        return false;
    }
    if (FiltDoNotMarkOlderFiles && !oldHit()) {
        return false;
    }
    if (FiltDoNotMarkNewerFiles && !newHit()) {
        return false;
    }
    return true;
}

// ---- registry -------------------------------------------------------------------------------

void TFilter::Load()
{
    // A date limit never stored is today's date, as its field shows it.
    const double today = TodayAsDateTime();
    // Committed only after every value has been read.
    TRegBatch batch; // the removal of old date values
    const std::string& s = SettingsSection;

    LoadFolderList(FoldersSection, FiltFolders);
    // A stored byte above its maximum gets the default.
    FilterMode = RegReadByte(s, "FilterMode", 0, MaxFilterMode);
    EnableFilter = RegReadBool(s, "EnableFilter", false);
    // Blanks are trimmed before splitting so they do not stick to the first or last pattern.
    SetExcludeExt(TrimBlanks(RegReadString(s, "FiltExcludeExt", std::string())));
    FiltDoNotMarkSmallerFileSize = RegReadBool(s, "FiltDoNotMarkSmallerFileSize", false);
    FiltSmallerFileSize = RegReadSizeLimit(s, "FiltSmallerFileSize");
    FiltSmallerFileSizeType = RegReadByte(s, "FiltSmallerFileSizeType", 0, MaxSizeUnit);
    FiltDoNotMarkBiggerFileSize = RegReadBool(s, "FiltDoNotMarkBiggerFileSize", false);
    FiltBiggerFileSize = RegReadSizeLimit(s, "FiltBiggerFileSize");
    FiltBiggerFileSizeType = RegReadByte(s, "FiltBiggerFileSizeType", 0, MaxSizeUnit);
    FiltDoNotMarkOlderFiles = RegReadBool(s, "FiltDoNotMarkOlderFiles", false);
    // A missing date limit defaults to today's midnight, the date its field shows.
    FiltOlderFilesDate = RegReadDateWithLegacy(s, "FiltOlderFilesDate", today);
    FiltDoNotMarkNewerFiles = RegReadBool(s, "FiltDoNotMarkNewerFiles", false);
    FiltNewerFilesDate = RegReadDateWithLegacy(s, "FiltNewerFilesDate", today);
    FiltDoNotMarkFileNames = RegReadBool(s, "FiltDoNotMarkFileNames", false);
    FiltDoNotMarkFolderNames = RegReadBool(s, "FiltDoNotMarkFolderNames", false);
    SetExcludeFileNameWords(TrimBlanks(RegReadString(s, "FiltExcludeFileNameWords", {})));
    SetExcludeFolderNameWords(TrimBlanks(RegReadString(s, "FiltExcludeFolderNameWords", {})));
    FilterDateOlderType = RegReadByte(s, "FilterDateOlderType", 0, MaxDateKind);
    FilterDateNewerType = RegReadByte(s, "FilterDateNewerType", 0, MaxDateKind);
    batch.Commit();
}

bool TFilter::Save() const
{
    TRegBatch batch;
    const std::string& s = SettingsSection;
    // The folder list's result seeds the flag; keep joins each write's result with "and", so one
    // failure makes Save return false while the later writes still run.
    bool stored = SaveFolderList(FoldersSection, FiltFolders);
    auto keep = [&stored](bool ok) { stored = ok && stored; };

    keep(RegWriteInteger(s, "FilterMode", FilterMode));
    keep(RegWriteBool(s, "EnableFilter", EnableFilter));
    keep(RegWriteString(s, "FiltExcludeExt", FiltExcludeExt));
    keep(RegWriteBool(s, "FiltDoNotMarkSmallerFileSize", FiltDoNotMarkSmallerFileSize));
    keep(RegWriteSizeLimit(s, "FiltSmallerFileSize", FiltSmallerFileSize));
    keep(RegWriteInteger(s, "FiltSmallerFileSizeType", FiltSmallerFileSizeType));
    keep(RegWriteBool(s, "FiltDoNotMarkBiggerFileSize", FiltDoNotMarkBiggerFileSize));
    keep(RegWriteSizeLimit(s, "FiltBiggerFileSize", FiltBiggerFileSize));
    keep(RegWriteInteger(s, "FiltBiggerFileSizeType", FiltBiggerFileSizeType));
    keep(RegWriteBool(s, "FiltDoNotMarkOlderFiles", FiltDoNotMarkOlderFiles));
    keep(RegWriteDate(s, "FiltOlderFilesDate", FiltOlderFilesDate));
    keep(RegWriteBool(s, "FiltDoNotMarkNewerFiles", FiltDoNotMarkNewerFiles));
    keep(RegWriteDate(s, "FiltNewerFilesDate", FiltNewerFilesDate));
    keep(RegWriteBool(s, "FiltDoNotMarkFileNames", FiltDoNotMarkFileNames));
    keep(RegWriteBool(s, "FiltDoNotMarkFolderNames", FiltDoNotMarkFolderNames));
    keep(RegWriteString(s, "FiltExcludeFileNameWords", FiltExcludeFileNameWords));
    keep(RegWriteString(s, "FiltExcludeFolderNameWords", FiltExcludeFolderNameWords));
    keep(RegWriteInteger(s, "FilterDateOlderType", FilterDateOlderType));
    keep(RegWriteInteger(s, "FilterDateNewerType", FilterDateNewerType));
    // Commit runs first and must succeed as well as every single write.
    return batch.Commit() && stored;
}
