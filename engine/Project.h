#pragma once

#include "platform/FileTime.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TDFinder;
class TSettings;

namespace platform {
struct TFileIdentity;
}

// What opening a project found of its files, each list in the project's order.
struct TProjectFileReport {
    // Files that no longer exist as regular files: left out of the results.
    std::vector<std::string> Missing;
    // Files that are not as the scan listed them any more: they stay in the results, and
    // Perform leaves them alone ("changed since the scan").
    std::vector<std::string> Changed;
};

// The project: its file name and modified flag, the writer and reader of the project file, and
// the CSV and XML exports of the results.
//
// The project file is N (a signed 32-bit little-endian byte count) followed by N bytes of UTF-8:
// ScramblePrefix and then the project text, one line of XML, with every UTF-16 code unit XORed
// with ScrambleKeyOdd or ScrambleKeyEven by its position. The XML holds the options of the scan
// that found the results (<Mode>, <Similarity>, <DoNotCompareExt>, <ScanEqualExtOnly>), one
// <G ID="n"> per group with one <F FS FN C S CFD64 FD64 AFD64 FID /> per file, and <Folders>
// with one <Folder V="flags"> per listed folder.
//
// FID is the file's identity as the scan listed it (TDImage::Identity, 16 upper-case hexadecimal
// digits): which file it was and its status-change time then. It is written for every record
// that knows one, read back, and carried unchanged through every later save, so a file changed
// after its scan is known as changed however often the project was saved or copied since. A
// reader that does not know the attribute passes over it. Files of a project without it are
// judged by the project file's modification time instead (ChangedSinceProjectSaved). A file that
// lies on a file system that keeps no inode numbers (FAT, exFAT, most FUSE drivers), which give it
// another number once the drive is mounted again, is judged by its size and modification time
// alone, whatever its FID says.
//
// File names are bytes. A path that is valid UTF-8 and holds only characters that XML can carry
// is written as it is (entities for " & < >, character references for TAB, LF and CR). Any other
// path is written readably with U+FFFD in place of each byte or character XML cannot carry, and
// its exact bytes follow as upper-case hexadecimal in one more attribute: FNB on <F>, PB on
// <Folder>. The reader takes the bytes from that attribute when it is there, so every path comes
// back exactly.
//
// Every writer builds the whole text in memory, writes it to a new file beside the target,
// flushes it to the disk and renames it over the target: a failed write leaves the previous
// file as it was. Numbers never follow the locale ("0.95", never "0,95").
//
// Threads: a project is used by one thread at a time, and the finder it reads or fills must not
// change meanwhile (no scan running).
class TProject {
public:
    // Called before the 10000th, 20000th, ... file of a save or an XML export, with that
    // number. It may show progress; it must handle no user input, since the finder is being
    // read meanwhile (in the user interface: processEvents with ExcludeUserInputEvents).
    using TProgressEvent = std::function<void(std::int32_t fileNumber)>;

    TProject() = default;

    // Writes the project file to FileName from the finder's groups and folders and the scan
    // options of its results (TDFinder::ResultsOrigin), whatever the settings hold by now; the
    // settings' scan options stand in only when the origin is not known (no results). False
    // with "Error while saving " + FileName + CR LF + the cause in errorText when the file
    // cannot be written. The global overload uses Finder (no results when it is null) and
    // AppSettings. Modified stays as it is.
    bool Save(std::string& errorText) const;
    bool Save(const TDFinder& finder, const TSettings& settings, std::string& errorText) const;
    // Stores the name in FileName (kept also when the save fails), then Save.
    bool SaveAs(const std::string& fileName, std::string& errorText);
    bool SaveAs(const std::string& fileName, const TDFinder& finder, const TSettings& settings,
        std::string& errorText);

    // The results as CSV: a header line, then one row per file of every group, CR LF after
    // every line. The date column shows the date kind settings.CompareDateType. False with
    // "Error while saving " + the file name + CR LF + the cause when it cannot be written.
    // inexactNames (when given) gets how many files' paths could not be written exactly (bytes
    // that are no valid UTF-8 stand as U+FFFD); 0 when nothing was written.
    bool ExportCsv(const std::string& fileName, std::string& errorText,
        std::int64_t* inexactNames = nullptr) const;
    bool ExportCsv(const std::string& fileName, const TDFinder& finder, const TSettings& settings,
        std::string& errorText, std::int64_t* inexactNames = nullptr) const;
    // The results as indented XML, one <File> element per file. Errors as ExportCsv;
    // inexactNames counts also the paths that hold characters XML cannot carry.
    bool ExportXml(const std::string& fileName, std::string& errorText,
        std::int64_t* inexactNames = nullptr) const;
    bool ExportXml(const std::string& fileName, const TDFinder& finder, const TSettings& settings,
        std::string& errorText, std::int64_t* inexactNames = nullptr) const;

    // Reads a project file into the finder and the settings. Groups keep their stored numbers;
    // files keep their check states, similarities, sizes, times and identities; folders keep
    // their flags. Files that no longer exist as regular files are left out (report->Missing),
    // and a group left with fewer than two files goes. A file that is not as the scan listed it
    // (its identity, size or modification time differ; on a file system that keeps no inode
    // numbers, its size or modification time, and the record's InodeKept is false; for a file
    // with no stored identity, as ChangedSinceProjectSaved says) stays, and is named in
    // report->Changed. A group that lost an unchecked file gets TDGroup::LostUncheckedFile; the
    // groups of a project of the equal-files method get TDGroup::EqualBytes. Records with no
    // stored identity have TDImage::Identity 0. The stored scan options (FindMode,
    // Similarity, DoNotCompareExt, ScanEqualExtOnly) go to the settings, where every other
    // field stays, and to the finder's ResultsOrigin, whose ProjectSavedAt becomes the
    // modification time of the file read (zero when the system cannot tell it). The finder's
    // files, groups, size buckets and folders are replaced and FileCount is set to the number
    // of files read; its state and progress stay. On success FileName becomes the name;
    // Modified stays. A file that cannot be read, is damaged or is not a project file gives
    // false with "Error while opening " + the name + CR LF + the cause in errorText, and then
    // the finder, the settings and the project are unchanged. A file that does not begin as a
    // project file does (the byte count, then the scrambler's prefix), or whose size is not the
    // one its byte count gives, is refused before the rest of it is read. The text is read and
    // parsed a piece at a time (ProjectReadPieceBytes), never held whole: a file whose text
    // does not begin as a project's XML does is refused after its first piece. The global
    // overload uses Finder (false when it is null) and AppSettings.
    bool Open(
        const std::string& fileName, std::string& errorText, TProjectFileReport* report = nullptr);
    bool Open(const std::string& fileName, TDFinder& finder, TSettings& settings,
        std::string& errorText, TProjectFileReport* report = nullptr);

    // True after construction; the main window sets and clears it.
    bool Modified = true;
    std::string FileName = "untitled.twrk";
    // Optional; see TProgressEvent.
    TProgressEvent OnProgress;
};

// The project file's scrambler: ScramblePrefix followed by the text with the code unit at
// 1-based position i XORed with ScrambleKeyOdd for odd i and ScrambleKeyEven for even i. Only
// the low byte of a code unit changes, so surrogates stay surrogates of their kind; a unit
// equal to its key becomes U+0000.
QString ScrambleText(QStringView text);

// The reader of TProject::Open without the file: data is the whole content of a project file
// (the byte count included). Same results and guarantees, except that the results' origin has
// no save time (ProjectSavedAt zero); errorText holds the cause alone.
bool ReadProjectData(std::string_view data, TDFinder& finder, TSettings& settings,
    std::string& errorText, TProjectFileReport* report = nullptr);

// How many bytes of a project's text the reader takes at a time.
inline constexpr std::size_t ProjectReadPieceBytes = std::size_t(1) << 18;

// What an export says when count (above 0) of its file names could not be written exactly.
std::string InexactNamesText(std::int64_t count, const std::string& fileName);

// A file of results read from a project that carries no identity of its files, found as now:
// true when it is not the regular file of the size and modification time the project holds,
// or, where the project's save time is known (savedAt not zero), when it changed in or after
// the clock tick of the save (a file clock may tick coarsely) or was made at another time than
// the project's creation time (where the file system keeps birth times).
bool ChangedSinceProjectSaved(const platform::TFileIdentity& now, std::int64_t size,
    platform::TFileTime lastWriteTime, platform::TFileTime creationTime,
    platform::TFileTime savedAt);
