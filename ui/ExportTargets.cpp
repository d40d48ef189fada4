/*
 * Turns the export list from the settings into targets and writes them. ExportTargets splits the
 * list at ";" and keeps only entries whose extension is exactly ".xml", ".csv" or ".twrk". It
 * expands {DATE} and {TIME} in each path with the locale's formats, made fit for a file name by
 * FileNameFormat. WriteExportTargets writes each target through the project and gathers the
 * failures, and optionally notes about inexact names, without stopping at the first error.
 */
#include "ui/ExportTargets.h"

#include "engine/FileTimeHelper.h"
#include "engine/Project.h"
#include "engine/ZYUtils.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <exception>
#include <string_view>

namespace {

// The locale's format made fit for a file name: with dropZone the time-zone field goes, with
// the brackets that held only it and the blanks beside it; then every punctuation or symbol
// character outside quotes (the separators "/", ".", ":", "-" ...) becomes "-".
QString FileNameFormat(const QString& format, bool dropZone)
{
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A quote toggles literal mode: quoted text is kept as it is, and an unquoted "t" (time
        // zone) is dropped when dropZone is set.
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && dropZone && c == u't') {
            continue;
        }
        kept += c;
    }
    // Removes brackets that held only the zone. Example: "h:mm:ss AP (t)" becomes "h:mm:ss AP ()"
    // and then "h:mm:ss AP".
    kept.replace(QStringLiteral("()"), QString());
    kept = kept.trimmed();

    QString result;
    quoted = false;
    for (const QChar c : kept) {
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
        } else {
            // Example: "dd.MM.yyyy" becomes "dd-MM-yyyy", and "h:mm:ss AP" becomes "h-mm-ss AP".
            result += !quoted && (c.isPunct() || c.isSymbol()) ? QChar(u'-') : c;
        }
    }
    return result;
}

// Every occurrence of the token (ASCII, any letter case) replaced by the text.
void ReplaceToken(std::string& name, std::string_view token, const std::string& text)
{
    auto sameLetter = [](char a, char b) {
        // Only ASCII letters are folded, so "{date}" and "{Date}" match the token too.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    };
    std::size_t from = 0;
    while (true) {
        const auto at = std::search(name.begin() + std::ptrdiff_t(from), name.end(), token.begin(),
            token.end(), sameLetter);
        if (at == name.end()) {
            return;
        }
        const std::size_t position = std::size_t(at - name.begin());
        name.replace(position, token.size(), text);
        // The search resumes after the inserted text, so text that happens to contain the token is
        // not expanded again.
        from = position + text.size();
    }
}

// The extension of the file name part as written, with its dot; empty when the name has none.
std::string ExtensionAsWritten(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the name gives no extension: "/a.b/file" and
    // "/dir/.hidden" both give "".
    if (dot == std::string::npos || dot <= nameStart) {
        return {};
    }
    return path.substr(dot);
}

} // namespace

std::string ExpandDateTimeTokens(
    const std::string& name, const QDateTime& now, const QLocale& locale)
{
    std::string result = name;
    auto text = [](const QString& value) {
        QString safe = value;
        // Any "/" or ":" still in the formatted text, for example from quoted literals, is
        // replaced as well, so it cannot split the path.
        safe.replace(u'/', u'-');
        safe.replace(u':', u'-');
        return safe.toStdString();
    };
    ReplaceToken(result, "{DATE}",
        text(locale.toString(now.date(), FileNameFormat(ShortDateFormat(locale), false))));
    ReplaceToken(result, "{TIME}",
        text(locale.toString(
            now.time(), FileNameFormat(locale.timeFormat(QLocale::LongFormat), true))));
    return result;
}

std::string ExpandDateTimeTokens(const std::string& name)
{
    // Uses the current local time and the default locale.
    return ExpandDateTimeTokens(name, QDateTime::currentDateTime(), QLocale());
}

std::vector<TExportTarget> ExportTargets(
    const std::string& list, const QDateTime& now, const QLocale& locale)
{
    std::vector<std::string> entries;
    SplitDelimitedText(entries, list, ';');
    std::vector<TExportTarget> targets;
    for (const std::string& entry : entries) {
        const std::string extension = ExtensionAsWritten(entry);
        TExportTarget target;
        // The comparison is exact, so an entry ending in ".XML" is skipped.
        if (extension == ".xml") {
            target.Kind = TExportKind::ekXml;
        } else if (extension == ".csv") {
            target.Kind = TExportKind::ekCsv;
        } else if (extension == ".twrk") {
            target.Kind = TExportKind::ekProject;
        } else {
            // Entries of any other kind are skipped without a report.
            continue;
        }
        // The kind is decided from the entry as written, before the tokens are expanded.
        target.Path = ExpandDateTimeTokens(entry, now, locale);
        targets.push_back(std::move(target));
    }
    return targets;
}

std::vector<TExportFailure> WriteExportTargets(const std::vector<TExportTarget>& targets,
    TProject& project, const TDFinder& finder, const TSettings& settings,
    std::vector<std::string>* notes)
{
    std::vector<TExportFailure> failures;
    for (const TExportTarget& target : targets) {
        std::string errorText;
        bool written = false;
        // Counts names that the export could not write exactly; a project save leaves it at zero.
        std::int64_t inexact = 0;
        try {
            switch (target.Kind) {
            case TExportKind::ekXml:
                written = project.ExportXml(target.Path, finder, settings, errorText, &inexact);
                break;
            case TExportKind::ekCsv:
                written = project.ExportCsv(target.Path, finder, settings, errorText, &inexact);
                break;
            case TExportKind::ekProject:
                written = project.SaveAs(target.Path, finder, settings, errorText);
                break;
            }
        } catch (const std::exception& error) {
            // A thrown error counts as a failure with its message, because written stays false.
            errorText = "Error while saving " + target.Path + "\r\n" + error.what();
        }
        if (!written) {
            failures.push_back(TExportFailure {target.Path, errorText});
        } else if (inexact > 0 && notes != nullptr) {
            notes->push_back(InexactNamesText(inexact, target.Path));
        }
    }
    return failures;
}
