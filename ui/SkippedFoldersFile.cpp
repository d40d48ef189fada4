#include "ui/SkippedFoldersFile.h"

#include "platform/AtomicFile.h"

std::string SkippedFoldersText(const std::set<std::string>& systemFolders,
    const std::set<std::string>& filteredFolders, const TReasonsByPath& unsearchedFolders,
    const TReasonsByPath& unreadFiles)
{
    std::string text;
    for (const std::string& folder : systemFolders) {
        text += "Skipped (SYS): " + folder + "\r\n";
    }
    for (const std::string& folder : filteredFolders) {
        text += "Skipped (Filter): " + folder + "\r\n";
    }
    for (const auto& [folder, reason] : unsearchedFolders) {
        text += "Not searched (" + reason + "): " + folder + "\r\n";
    }
    for (const auto& [file, reason] : unreadFiles) {
        text += "Not read (" + reason + "): " + file + "\r\n";
    }
    return text;
}

bool WriteSkippedFoldersFile(const std::string& path, const std::set<std::string>& systemFolders,
    const std::set<std::string>& filteredFolders, std::string& errorText,
    const TReasonsByPath& unsearchedFolders, const TReasonsByPath& unreadFiles)
{
    errorText.clear();
    if (path.empty()) {
        errorText = std::string("Error while saving ") + SkippedFoldersFileName +
            "\r\nNo Documents folder is known.";
        return false;
    }
    const std::string text =
        SkippedFoldersText(systemFolders, filteredFolders, unsearchedFolders, unreadFiles);
    if (const platform::TSysError error = platform::ReplaceFileAtomically(path, text)) {
        errorText = "Error while saving " + path + "\r\n" + error.Text();
        return false;
    }
    return true;
}
