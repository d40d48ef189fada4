/*
 * Runs the checks and questions that come before the Perform command acts on the checked files of
 * the finder's groups. CheckPerformAction is the entry point. It picks the action from the
 * settings, fills the request's caption and word, and then goes through the checks one after
 * another. It returns early with Run false at the first check that stops, so the caller acts only
 * when Run is true. Windows that are more than a plain message box come through the
 * TPerformPrompts callbacks. Each helper walks every group's files and looks only at those with a
 * nonzero CheckState.
 */
#include "ui/PerformChecks.h"

#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace {

// False for an empty path without asking the file system. Otherwise the identity lookup must
// succeed (return 0) and report a folder.
bool IsFolder(const std::string& path)
{
    platform::TFileIdentity identity;
    return !path.empty() && platform::GetFileIdentity(path, true, identity) == 0 &&
        identity.IsFolder();
}

// True for an empty string too, and for text made only of spaces and tabs. Any other white space,
// such as a newline, counts as text.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Files on a drive mounted read-only cannot be deleted, moved or replaced by links: said before
// anything else is asked. False when the command stops here: every checked file lies on such a
// drive, or some do and the user does not want to go on with the others.
bool CheckReadOnlyDrives(const TDFinder& finder, TPerformAction action)
{
    // Copying leaves the source files in place, so a read-only source drive does not stop it.
    if (action == paCopy) {
        return true;
    }
    TReadOnlyDrives readOnly;
    std::vector<std::string> drives;
    // Set when some checked file is not on a read-only drive. This decides between a plain error
    // and a question.
    bool elsewhere = false;
    for (const TDGroup* group : finder.Groups) {
        for (const TDImage* image : *group) {
            if (image->CheckState == 0) {
                continue;
            }
            const std::string& drive = readOnly.DriveOf(image->FullPath());
            if (drive.empty()) {
                elsewhere = true;
            } else if (std::find(drives.begin(), drives.end(), drive) == drives.end()) {
                // Each drive is listed once, in the order it is first met.
                drives.push_back(drive);
            }
        }
    }
    if (drives.empty()) {
        return true;
    }
    std::string where;
    // One drive takes its reason text. Several drives are joined: for drives a, b and c the text
    // reads "the drives at a, b, c are read-only."
    if (drives.size() == 1) {
        where = ReadOnlyDriveReason(drives.front()) + ".";
    } else {
        where = "the drives at " + drives.front();
        for (std::size_t i = 1; i < drives.size(); ++i) {
            where += ", " + drives[i];
        }
        where += " are read-only.";
    }
    const std::string verb = action == paMove ? "moved"
        : action == paSymbolicLinks           ? "replaced by symbolic links"
                                              : "deleted";
    if (!elsewhere) {
        ShowErrorMessage("The checked files cannot be " + verb + ": " + where);
        return false;
    }
    return ShowConfirmMessage("Some of the checked files cannot be " + verb + ": " + where +
        "\r\nThey stay checked.\r\n\r\nDo you want to go on with the other files?");
}

} // namespace

// Folds only A to Z, so letters outside that range must match byte for byte; for example,
// Photo.JPG and photo.jpg count as the same name. Returns at the first repeat.
bool HasCheckedFilesWithSameNames(const TDFinder& finder)
{
    std::unordered_set<std::string> names;
    // Reserves room for the finder's file count, read once from the atomic; a negative count is
    // taken as 0.
    names.reserve(std::size_t(std::max(0, finder.FileCount.load())));
    for (const TDGroup* group : finder.Groups) {
        for (const TDImage* image : *group) {
            if (image->CheckState == 0) {
                continue;
            }
            std::string name = image->FileName;
            for (char& c : name) {
                if (c >= 'A' && c <= 'Z') {
                    c = char(c - 'A' + 'a');
                }
            }
            if (!names.insert(std::move(name)).second) {
                return true;
            }
        }
    }
    return false;
}

std::string PickTargetFolder(const std::string& current)
{
    // The picker starts at current only when that is an existing folder, otherwise at no folder.
    return BrowseForFolder("Select target folder", "", IsFolder(current) ? current : "");
}

TPerformRequest CheckPerformAction(
    const TDFinder& finder, TSettings& settings, const TPerformPrompts& prompts)
{
    TPerformRequest request;
    // Any stored action above paSymbolicLinks falls back to the Recycle Bin.
    const TPerformAction action = settings.PerformAction <= paSymbolicLinks
        ? TPerformAction(settings.PerformAction)
        : paRecycleBin;
    request.Action = action;
    // Caption and word are filled before any check, so they are set even when Run stays false.
    request.Caption = DialogCaptionOf(action);
    request.OperationWord = OperationWordOf(action);

    if (!CheckReadOnlyDrives(finder, action)) {
        return request;
    }
    // Symbolic links need no special rights here, so there is nothing to check for them.
    const std::string fullyChecked = finder.FullyCheckedGroups();
    // Asked only when the option is on and at least one group has all its files checked.
    // FullyCheckedGroups gives those groups as text.
    if (settings.ShowDelWholeGroupWarning && !fullyChecked.empty()) {
        if (!prompts.AskYesNo("In the following groups all files are marked for "
                              "delete/move:\r\n\r\n" +
                fullyChecked + "\r\n\r\nDo you still want to continue?")) {
            return request;
        }
    }
    const bool transfer = action == paMove || action == paCopy;
    // The question comes only for a move or copy with "Keep folder structure" off, when two
    // checked files share a name as HasCheckedFilesWithSameNames compares them.
    if (transfer && !settings.KeepFolderStructure && HasCheckedFilesWithSameNames(finder)) {
        if (!prompts.AskYesNo(
                "There are files with the same names in your selection\r\nand they will be "
                "overwritten in the target, because \"Keep folder structure\" option is "
                "unchecked!\r\n\r\nDo you still want to continue?")) {
            return request;
        }
    }
    // Only a permanent delete or a move gets this recommendation; the Recycle Bin, copy and links
    // skip it.
    if ((action == paDelete || action == paMove) && settings.ShowMoveWarning) {
        bool dontShowAgain = false;
        const bool goOn = prompts.RecommendRecycleBin(
            "We reccomend you to use the Recycle Bin to move/delete the files.\r\nIf you have "
            "deleted something by mistake you can easily restore it.\r\nOnce you are sure that "
            "the deleted files are not needed,\r\nyou can permanently delete them by emptying "
            "the recycle bin.\r\n\r\nDo you still want to continue?",
            dontShowAgain);
        // The box's state is stored even when the user then cancels, so ticking it and cancelling
        // still hides the recommendation next time.
        settings.ShowMoveWarning = !dontShowAgain;
        if (!goOn) {
            return request;
        }
    }
    std::int64_t checkedSize = 0;
    std::int64_t checkedCount = 0;
    std::int64_t totalSize = 0;
    std::int64_t groupedCount = 0;
    // Only checkedCount is used here, and it counts files in groups only.
    finder.GetCheckedTotals(checkedSize, checkedCount, totalSize, groupedCount);
    if (checkedCount == 0) {
        ShowErrorMessage("You have not checked any files!");
        return request;
    }

    std::string question;
    switch (action) {
    case paRecycleBin:
        question = "Do you want to delete all checked files to the Recycle Bin?";
        break;
    case paDelete:
        question = "Do you want to delete permanently all checked files?";
        break;
    case paMove:
    case paCopy: {
        // A blank target first opens the caller's browser when one is given, else the plain
        // picker. The picker's choice is stored only when it is not empty. The target must be
        // non-blank afterwards.
        if (IsBlank(settings.MoveToFolder)) {
            if (prompts.BrowseTargetFolder) {
                prompts.BrowseTargetFolder();
            } else if (std::string picked = PickTargetFolder(settings.MoveToFolder);
                       !picked.empty()) {
                settings.MoveToFolder = picked;
            }
            if (IsBlank(settings.MoveToFolder)) {
                ShowErrorMessage("Please choose target folder first!");
                return request;
            }
        }
        const std::string& folder = settings.MoveToFolder;
        // The string is not empty here, since IsBlank is true for an empty string, so front() has
        // a character to read. Only paths starting with '/' count as full, so a leading space
        // fails too.
        if (folder.front() != '/') {
            ShowErrorMessage(TargetNotFullPathText(folder));
            return request;
        }
        // A missing folder may be created before the final question, so it stays created even when
        // the user then says No.
        if (!IsFolder(folder)) {
            if (!ShowConfirmMessage("Target folder doesn't exist! Do you want to create it?")) {
                return request;
            }
            if (platform::CreateFolders(folder) != 0) {
                ShowErrorMessage("Unable to create the target folder directory!");
                return request;
            }
        }
        question = std::string("Do you really want to ") + (action == paMove ? "move" : "copy") +
            " all selected files(s)\r\nfrom all duplicate groups to " + folder + " ?";
        break;
    }
    case paSymbolicLinks:
        question = "Do you really want to create symbolic links of the checked duplicate files "
                   "to the first unchecked file in each group?";
        break;
    }
    if (!ShowConfirmMessage(question)) {
        return request;
    }
    // The folder is looked up once more after the confirmation. If it no longer exists, the user
    // is asked again to create it.
    if (transfer && !IsFolder(settings.MoveToFolder)) {
        const std::string& folder = settings.MoveToFolder;
        if (!ShowConfirmMessage(folder + " do not exist.\r\nDo you want to create it?")) {
            return request;
        }
        if (int code = platform::CreateFolders(folder)) {
            // The error shows the code in hex together with the platform's text for it.
            ShowErrorMessage("Cannot create folder " + folder + "\r\nError : " + HexCode(code) +
                " - " + platform::FileOperationErrorText(code));
            return request;
        }
    }
    // Reached only when every check passed and the user confirmed.
    request.Run = true;
    return request;
}
