/*
 * Holds the program's options in TSettings, loads them from the "Settings" and "QuickCheckFolders"
 * sections of the registry store and saves them back. It also applies the exclusion rules that
 * keep files from being marked automatically. The TNoRegistry constructor gives defaults without
 * touching the store, and the default constructor adds Load. Save queues all its writes in one
 * TRegBatch so they reach the store together, Load opens one for the changes it makes while
 * reading, and both end by switching logging when the object is AppSettings. The exclusion tests
 * use word and extension lists that the Set* methods keep in step with their text fields.
 */
#include "engine/SettingsUnit.h"

#include "engine/DImage.h"
#include "engine/FileTimeHelper.h"
#include "engine/OptionValues.h"
#include "engine/Questions.h"
#include "engine/RegistryAccess.h"
#include "engine/SystemServices.h"
#include "engine/Utils.h"
#include "engine/ZYUtils.h"
#include "platform/Power.h"

#include <cmath>

// Built from defaults only, so static initialisation never reads the store; stored values arrive
// only when Load is called on it.
TSettings AppSettings = TSettings::Defaults();

namespace {

const std::string SettingsSection = "Settings";
const std::string QuickCheckFoldersSection = "QuickCheckFolders";

// Upper bounds passed to RegReadByte, one for each stored choice.
constexpr std::uint8_t MaxPerformAction = 4;
constexpr std::uint8_t MaxPriority = 6;
constexpr std::uint8_t MaxSizeUnit = 2;
constexpr std::uint8_t MaxAfterScan = 6;
constexpr std::uint8_t MaxDateKind = 2;
constexpr std::uint8_t MaxAutoCheckType = 8;

// The warnings are stored as texts: "0" while shown, "-1" once the user chose not to see them.
const std::string WarningShown = "0";
const std::string WarningHidden = "-1";

bool RegReadWarning(const std::string& name)
{
    // A missing value reads as shown, and any stored text other than "0", such as "-1", hides the
    // warning. Some value names begin with Hide, yet true here means the warning is still shown.
    return RegReadString(SettingsSection, name, WarningShown) == WarningShown;
}

bool RegWriteWarning(const std::string& name, bool shown)
{
    return RegWriteString(SettingsSection, name, shown ? WarningShown : WarningHidden);
}

// A threshold the scan can use: a number from 0 to 100 percent.
float RegReadSimilarity(float defaultValue)
{
    // NaN, infinity and anything outside 0 to 100 fall back to the default; e.g. a stored 150.0
    // gives 95 when Load passes 95. The test runs on the double before it is narrowed to float.
    const double value = RegReadFloat(SettingsSection, "Similarity", defaultValue);
    return std::isfinite(value) && value >= 0.0 && value <= 100.0 ? float(value) : defaultValue;
}

std::string RegReadList(const std::string& name)
{
    // A missing value reads as empty, and blanks are trimmed before the Set* methods split the
    // text.
    return TrimBlanks(RegReadString(SettingsSection, name, std::string()));
}

bool DateBeyond(const TDImage& file, std::uint8_t kind, double limit, int sign)
{
    // The file time of the chosen kind becomes a local date-time and is compared with limit. Sign
    // -1 makes a negative comparison result a match and +1 a positive one; an equal date (result
    // 0) never matches.
    const double date = FileTimeToLocalDateTime(file.FileTimeByKind(kind));
    return CompareDateTimes(date, limit) * sign > 0;
}

} // namespace

TSettings::TSettings(TNoRegistry)
{
    // A date limit the user has not chosen is today's date, which its field shows: the start of
    // today, never the clock time of this moment, which no field shows.
    const double today = TodayAsDateTime();
    // One call feeds all six limits, so they agree even if the clock passes midnight while they
    // are set.
    OlderFilesDate = today;
    NewerFilesDate = today;
    QuickCheckOlderFilesDate = today;
    QuickCheckNewerFilesDate = today;
    Filter.FiltOlderFilesDate = today;
    Filter.FiltNewerFilesDate = today;
}

TSettings::TSettings()
    : TSettings(TNoRegistry {})
{
    // Overwrites the defaults from the store.
    Load();
}

TSettings TSettings::Defaults()
{
    // Returns an object that never read the store; AppSettings starts from it.
    return TSettings(TNoRegistry {});
}

void TSettings::SetExcludeExt(const std::string& text)
{
    // Text and list are set together so the stored text and the list the matchers use stay in
    // step; assign through these setters, not the fields. E.g. "*.tmp|*.bak" is split at each '|'
    // into "*.tmp" and "*.bak".
    ExcludeExt = text;
    SplitDelimitedText(ExcludeExtList, text, '|');
}

void TSettings::SetExcludeFileNameWords(const std::string& text)
{
    ExcludeFileNameWords = text;
    SplitDelimitedText(ExcludeFileNameWordList, text, '|');
}

void TSettings::SetQuickCheckExt(const std::string& text)
{
    QuickCheckExt = text;
    SplitDelimitedText(QuickCheckExtList, text, '|');
}

void TSettings::SetQuickCheckFileNameWords(const std::string& text)
{
    QuickCheckFileNameWords = text;
    SplitDelimitedText(QuickCheckFileNameWordList, text, '|');
}

bool TSettings::MatchesExcludeNameWords(const std::string& path) const
{
    // Only the file name without its extension is matched, never the folder;
    // IsExcludedFromAutoCheck uses the path-aware matcher instead.
    return MatchesAnyWord(NameWithoutExtension(FileNameOfPath(path)), ExcludeFileNameWordList);
}

bool TSettings::IsExcludedFromAutoCheck(const TDImage& file) const
{
    // The extension is looked up with '*' put in front of it. The tests run in order and the first
    // that holds decides.
    if (ListHoldsText(ExcludeExtList, "*" + file.Ext.Str())) {
        return true;
    }
    // With "Match full path" the words are looked for in the folder too.
    if (DoNotMarkFileNames &&
        MatchesAnyWordOfPath(file.FullPath(), ExcludeFileNameWordList, DoNotMarkFolders)) {
        return true;
    }
    // A size limit counts only when it is positive and SizeUnitBytes gives its unit a nonzero byte
    // count; the comparisons are strict, so a file exactly at the limit is not excluded.
    if (DoNotMarkSmallerFileSize && SmallerFileSize > 0 &&
        SizeUnitBytes(SmallerFileSizeType) != 0 &&
        file.Size < SizeLimitBytes(SmallerFileSize, SmallerFileSizeType)) {
        return true;
    }
    if (DoNotMarkBiggerFileSize && BiggerFileSize > 0 && SizeUnitBytes(BiggerFileSizeType) != 0 &&
        file.Size > SizeLimitBytes(BiggerFileSize, BiggerFileSizeType)) {
        return true;
    }
    // Older uses sign -1 and newer +1, each with its own date kind, so the two limits can compare
    // different file times.
    if (DoNotMarkOlderFiles && DateBeyond(file, ExcludeDateOlderType, OlderFilesDate, -1)) {
        return true;
    }
    return DoNotMarkNewerFiles && DateBeyond(file, ExcludeDateNewerType, NewerFilesDate, +1);
}

bool TSettings::CheckAfterScanAction(bool silent) const
{
    const std::string refusal = AfterScanActionRefusal();
    // An empty refusal means the chosen after-scan action can be carried out.
    if (refusal.empty()) {
        return true;
    }
    // silent only suppresses the message; the result is the same.
    if (!silent) {
        ShowErrorMessage(refusal);
    }
    return false;
}

std::string TSettings::AfterScanActionRefusal() const
{
    platform::TPowerService& power = platform::PowerService();
    // Only AfterScan 3 to 6 are checked; any other value gives an empty text, which means allowed.
    switch (AfterScan) {
    case 3:
        // Ending the session needs no rights here, only a session that can be found.
        if (power.CanLogOff()) {
            return {};
        }
        // When the login manager answers, the failure is put down to missing rights; otherwise the
        // action is reported as unavailable.
        return power.LoginManagerAnswers() ? NoShutdownRightsMessage : LogOffNotAvailableMessage;
    case 6:
        // This check has an effect: it tries to enable the shutdown privilege and passes only if
        // that works.
        if (EnableShutdownPrivilege(true)) {
            return {};
        }
        return power.LoginManagerAnswers() ? NoShutdownRightsMessage : ShutdownNotAvailableMessage;
    case 4:
        return power.CanSuspend() ? std::string() : StandByNotSupportedMessage;
    case 5:
        return power.CanHibernate() ? std::string() : HibernateNotSupportedMessage;
    default:
        return {};
    }
}

void TSettings::UpdateLogSwitch() const
{
    // Only the global object drives the log switch, so loading or saving any other TSettings does
    // not turn logging on or off.
    if (this == &AppSettings) {
        SetLogEnabled(EnableLog);
    }
}

// ---- registry -------------------------------------------------------------------------------

void TSettings::Load()
{
    // A date limit never stored is today's date, as its field shows it.
    const double today = TodayAsDateTime();
    TRegBatch batch; // the removal of old date values
    const std::string& s = SettingsSection;

    // The filter's values are loaded first, inside the same batch.
    Filter.Load();
    PerformAction = RegReadByte(s, "PerformAction", 0, MaxPerformAction);
    // A plain integer with no range check, unlike the RegReadByte choices, which are passed a
    // default and an upper bound.
    Columns = RegReadInteger(s, "Columns", 0x7FFFFFFF);
    Similarity = RegReadSimilarity(95.0f);
    MinimizeToTray = RegReadBool(s, "MinimizeToTray", false);
    LoadLastProject = RegReadBool(s, "LoadLastProject", true);
    ShowUserCheckedColor = RegReadBool(s, "ShowUserCheckedColor", true);
    ShowUserCheckedBold = RegReadBool(s, "ShowUserCheckedBold", false);
    EnableLog = RegReadBool(s, "EnableLog", false);
    RemoveSingleFileGroups = RegReadBool(s, "RemoveSingleFileGroups", false);
    SkipZeroFiles = RegReadBool(s, "SkipZeroFiles", true);
    ScanEqualExtOnly = RegReadBool(s, "ScanEqualExtOnly", false);
    MoveToFolder = RegReadString(s, "MoveToFolder", std::string());
    Priority = RegReadByte(s, "Priority", 2, MaxPriority);
    Recurse = RegReadBool(s, "Recurse", true);
    // The folder list lives in its own section, not under Settings.
    LoadFolderList(QuickCheckFoldersSection, QuickCheckFolders);
    LastFolder = RegReadString(s, "LastFolder", std::string());
    ProtectSysFiles = RegReadBool(s, "ProtectSysFiles", true);
    FindMode = RegReadByte(s, "FindMode", 0, MaxFindMode);
    SetExcludeExt(RegReadList("ExcludeExt"));
    DoNotMarkSmallerFileSize = RegReadBool(s, "DoNotMarkSmallerFileSize", false);
    SmallerFileSize = RegReadSizeLimit(s, "SmallerFileSize");
    SmallerFileSizeType = RegReadByte(s, "SmallerFileSizeType", 0, MaxSizeUnit);
    DoNotMarkBiggerFileSize = RegReadBool(s, "DoNotMarkBiggerFileSize", false);
    BiggerFileSize = RegReadSizeLimit(s, "BiggerFileSize");
    BiggerFileSizeType = RegReadByte(s, "BiggerFileSizeType", 0, MaxSizeUnit);
    DoNotMarkOlderFiles = RegReadBool(s, "DoNotMarkOlderFiles", false);
    // Date limits default to the today computed once above, so all four agree.
    OlderFilesDate = RegReadDateWithLegacy(s, "OlderFilesDate", today);
    DoNotMarkNewerFiles = RegReadBool(s, "DoNotMarkNewerFiles", false);
    NewerFilesDate = RegReadDateWithLegacy(s, "NewerFilesDate", today);
    DoNotMarkFileNames = RegReadBool(s, "DoNotMarkFileNames", false);
    SetExcludeFileNameWords(RegReadList("ExcludeFileNameWords"));
    SetQuickCheckExt(RegReadList("QuickCheckExt"));
    QuickCheckSmallerFiles = RegReadBool(s, "QuickCheckSmallerFiles", false);
    // The quick-check size limits are plain integers, while the exclusion limits go through
    // RegReadSizeLimit.
    QuickCheckSmallerFileSize = RegReadInteger(s, "QuickCheckSmallerFileSize", 0);
    QuickCheckSmallerFileSizeType = RegReadByte(s, "QuickCheckSmallerFileSizeType", 0, MaxSizeUnit);
    QuickCheckBiggerFiles = RegReadBool(s, "QuickCheckBiggerFiles", false);
    QuickCheckBiggerFileSize = RegReadInteger(s, "QuickCheckBiggerFileSize", 0);
    QuickCheckBiggerFileSizeType = RegReadByte(s, "QuickCheckBiggerFileSizeType", 0, MaxSizeUnit);
    QuickCheckOlderFiles = RegReadBool(s, "QuickCheckOlderFiles", false);
    QuickCheckOlderFilesDate = RegReadDateWithLegacy(s, "QuickCheckOlderFilesDate", today);
    QuickCheckNewerFiles = RegReadBool(s, "QuickCheckNewerFiles", false);
    QuickCheckNewerFilesDate = RegReadDateWithLegacy(s, "QuickCheckNewerFilesDate", today);
    QuickCheckFileNamesBool = RegReadBool(s, "QuickCheckFileNamesBool", false);
    SetQuickCheckFileNameWords(RegReadList("QuickCheckFileNameWords"));
    QuickMatchFullPath = RegReadBool(s, "QuickMatchFullPath", false);
    PreviewOfficeFiles = RegReadBool(s, "PreviewOfficeFiles", true);
    AfterScan = RegReadByte(s, "AfterScan", 0, MaxAfterScan);
    // Warnings are read as texts through RegReadWarning, not as DWORDs.
    ShowMoveWarning = RegReadWarning("HideMoveWarningMsg");
    ShowProtectSysFilesMsg = RegReadWarning("ProtectSysFilesMsg");
    ShowDelWholeGroupWarning = RegReadWarning("HideDelWholeGroupWarningMsg");
    KeepFolderStructure = RegReadBool(s, "KeepFolderStructure", true);
    CompareDateType = RegReadByte(s, "CompareDateType", 0, MaxDateKind);
    QuickDateOlderType = RegReadByte(s, "QuickDateOlderType", 0, MaxDateKind);
    QuickDateNewerType = RegReadByte(s, "QuickDateNewerType", 0, MaxDateKind);
    ExcludeDateOlderType = RegReadByte(s, "ExcludeDateOlderType", 0, MaxDateKind);
    ExcludeDateNewerType = RegReadByte(s, "ExcludeDateNewerType", 0, MaxDateKind);
    PreserveGroupOrder = RegReadBool(s, "PreserveGroupOrder", true);
    AutoCheckType = RegReadByte(s, "AutoCheckType", 3, MaxAutoCheckType);
    DoNotCompareExt = RegReadBool(s, "DoNotCompareExt", false);
    // Hands the queued changes to the store, or to an outer batch, before the log switch is
    // updated.
    batch.Commit();
    UpdateLogSwitch();
}

bool TSettings::Save() const
{
    // Every write below is only queued in this batch and so returns true; real store failures show
    // only in the Commit at the end.
    TRegBatch batch;
    const std::string& s = SettingsSection;
    // Filter.Save runs inside this batch, and its result seeds stored.
    bool stored = Filter.Save();
    // keep folds each result into stored without stopping, so one failed value never keeps the
    // others from being written.
    auto keep = [&stored](bool ok) { stored = ok && stored; };

    keep(RegWriteInteger(s, "PerformAction", PerformAction));
    keep(RegWriteInteger(s, "Columns", Columns));
    keep(RegWriteFloat(s, "Similarity", Similarity));
    keep(RegWriteBool(s, "MinimizeToTray", MinimizeToTray));
    keep(RegWriteBool(s, "LoadLastProject", LoadLastProject));
    keep(RegWriteBool(s, "ShowUserCheckedColor", ShowUserCheckedColor));
    keep(RegWriteBool(s, "ShowUserCheckedBold", ShowUserCheckedBold));
    keep(RegWriteBool(s, "EnableLog", EnableLog));
    keep(RegWriteBool(s, "RemoveSingleFileGroups", RemoveSingleFileGroups));
    keep(RegWriteBool(s, "SkipZeroFiles", SkipZeroFiles));
    keep(RegWriteInteger(s, "Priority", Priority));
    keep(RegWriteBool(s, "Recurse", Recurse));
    keep(RegWriteString(s, "MoveToFolder", MoveToFolder));
    keep(RegWriteBool(s, "ScanEqualExtOnly", ScanEqualExtOnly));
    keep(SaveFolderList(QuickCheckFoldersSection, QuickCheckFolders));
    keep(RegWriteString(s, "LastFolder", LastFolder));
    keep(RegWriteBool(s, "ProtectSysFiles", ProtectSysFiles));
    keep(RegWriteInteger(s, "FindMode", FindMode));
    keep(RegWriteString(s, "ExcludeExt", ExcludeExt));
    keep(RegWriteBool(s, "DoNotMarkSmallerFileSize", DoNotMarkSmallerFileSize));
    keep(RegWriteSizeLimit(s, "SmallerFileSize", SmallerFileSize));
    keep(RegWriteInteger(s, "SmallerFileSizeType", SmallerFileSizeType));
    keep(RegWriteBool(s, "DoNotMarkBiggerFileSize", DoNotMarkBiggerFileSize));
    keep(RegWriteSizeLimit(s, "BiggerFileSize", BiggerFileSize));
    keep(RegWriteInteger(s, "BiggerFileSizeType", BiggerFileSizeType));
    keep(RegWriteBool(s, "DoNotMarkOlderFiles", DoNotMarkOlderFiles));
    keep(RegWriteDate(s, "OlderFilesDate", OlderFilesDate));
    keep(RegWriteBool(s, "DoNotMarkNewerFiles", DoNotMarkNewerFiles));
    keep(RegWriteDate(s, "NewerFilesDate", NewerFilesDate));
    keep(RegWriteBool(s, "DoNotMarkFileNames", DoNotMarkFileNames));
    keep(RegWriteBool(s, "DoNotMarkFolders", DoNotMarkFolders));
    keep(RegWriteString(s, "ExcludeFileNameWords", ExcludeFileNameWords));
    keep(RegWriteBool(s, "DeleteEmptyFolders", DeleteEmptyFolders));
    keep(RegWriteInteger(s, "AfterScan", AfterScan));
    keep(RegWriteString(s, "QuickCheckExt", QuickCheckExt));
    keep(RegWriteBool(s, "QuickCheckSmallerFiles", QuickCheckSmallerFiles));
    keep(RegWriteInteger(s, "QuickCheckSmallerFileSize", QuickCheckSmallerFileSize));
    keep(RegWriteInteger(s, "QuickCheckSmallerFileSizeType", QuickCheckSmallerFileSizeType));
    keep(RegWriteBool(s, "QuickCheckBiggerFiles", QuickCheckBiggerFiles));
    keep(RegWriteInteger(s, "QuickCheckBiggerFileSize", QuickCheckBiggerFileSize));
    keep(RegWriteInteger(s, "QuickCheckBiggerFileSizeType", QuickCheckBiggerFileSizeType));
    keep(RegWriteBool(s, "QuickCheckOlderFiles", QuickCheckOlderFiles));
    keep(RegWriteDate(s, "QuickCheckOlderFilesDate", QuickCheckOlderFilesDate));
    keep(RegWriteBool(s, "QuickCheckNewerFiles", QuickCheckNewerFiles));
    keep(RegWriteDate(s, "QuickCheckNewerFilesDate", QuickCheckNewerFilesDate));
    keep(RegWriteBool(s, "QuickCheckFileNamesBool", QuickCheckFileNamesBool));
    keep(RegWriteString(s, "QuickCheckFileNameWords", QuickCheckFileNameWords));
    // Show flags go out as "0" when shown and "-1" when hidden, the texts RegReadWarning tells
    // apart.
    keep(RegWriteWarning("HideMoveWarningMsg", ShowMoveWarning));
    keep(RegWriteWarning("ProtectSysFilesMsg", ShowProtectSysFilesMsg));
    keep(RegWriteWarning("HideDelWholeGroupWarningMsg", ShowDelWholeGroupWarning));
    keep(RegWriteBool(s, "PreviewOfficeFiles", PreviewOfficeFiles));
    keep(RegWriteBool(s, "KeepFolderStructure", KeepFolderStructure));
    keep(RegWriteInteger(s, "CompareDateType", CompareDateType));
    keep(RegWriteInteger(s, "QuickDateOlderType", QuickDateOlderType));
    keep(RegWriteInteger(s, "QuickDateNewerType", QuickDateNewerType));
    keep(RegWriteBool(s, "QuickMatchFullPath", QuickMatchFullPath));
    keep(RegWriteInteger(s, "ExcludeDateOlderType", ExcludeDateOlderType));
    keep(RegWriteInteger(s, "ExcludeDateNewerType", ExcludeDateNewerType));
    keep(RegWriteBool(s, "PreserveGroupOrder", PreserveGroupOrder));
    keep(RegWriteInteger(s, "AutoCheckType", AutoCheckType));
    keep(RegWriteBool(s, "DoNotCompareExt", DoNotCompareExt));
    // Commit comes last so the queued writes reach the store in one step; stored is false when
    // Commit or any earlier write failed, and the batch's Error() holds the store's reason.
    stored = batch.Commit() && stored;
    // The log switch follows EnableLog even when the save failed.
    UpdateLogSwitch();
    return stored;
}
