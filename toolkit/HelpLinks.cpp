/*
 * Builds the program's web addresses and local help pages, and opens any of them through one
 * opener. Web pages all come from a single site base. Help pages are HTML files in the first
 * candidate folder that holds index.html, with each help context mapped to a file. F1 shortcuts
 * lead to ShowHelpContext, which, like OpenWebAddress, goes through OpenAddress. OpenAddress uses
 * the opener given to SetUrlOpener when one is set, else the desktop services, and tells the user
 * when nothing opened.
 */
#include "toolkit/HelpLinks.h"

#include "engine/Questions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QUrlQuery>
#include <QWidget>

#include <map>

#ifndef PAIRLOOM_SOURCE_HELP_DIR
#define PAIRLOOM_SOURCE_HELP_DIR ""
#endif

namespace {

// The program's own site. Every web address of the program is built here.
const QString SiteBase = QStringLiteral("https://zanthory.example/");

QUrl Site(const char* page)
{
    return QUrl(SiteBase + QString::fromLatin1(page));
}

// A function-local static, so it exists on first use whatever the order of static initialisation;
// until SetUrlOpener gives it a target it is empty, and OpenAddress then uses the desktop
// services.
TUrlOpener& Opener()
{
    static TUrlOpener opener;
    return opener;
}

// The page file of each help context.
const std::map<int, QString>& HelpPages()
{
    static const std::map<int, QString> pages = {
        {hcContents, QStringLiteral("index.html")},
        {hcMainWindow, QStringLiteral("main-window.html")},
        {hcOptions, QStringLiteral("options.html")},
        {hcFilter, QStringLiteral("filter.html")},
        {hcExclusions, QStringLiteral("exclusions.html")},
    };
    return pages;
}

} // namespace

namespace WebLinks {

QUrl HomePage()
{
    return Site("twinrake/");
}

QUrl Support()
{
    return Site("twinrake/support/");
}

QUrl Faq()
{
    return Site("twinrake/faq/");
}

QUrl FolderExclusionArticle()
{
    return Site("twinrake/faq/#folder-flags");
}

QUrl SimilarImagesPage()
{
    return Site("similar-images/");
}

QUrl SoundsievePage()
{
    return Site("soundsieve/");
}

QUrl ErrorCodesPage()
{
    return Site("twinrake/faq/#file-errors");
}

QUrl DownloadPage()
{
    return Site("twinrake/download/");
}

QUrl TellAFriendMail()
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("subject"), QStringLiteral("I found a great application - Twinrake!"));
    query.addQueryItem(QStringLiteral("body"),
        QStringLiteral("Hi, I found Twinrake, a program that finds all duplicate files in a folder "
                       "and its subfolders. When the scan is finished it shows them in groups and "
                       "can check the older files for deletion. You can download it from ") +
            DownloadPage().toString() + QStringLiteral(" \n\rEnjoy!"));
    // Encoded in full, so the spaces and the line break in the subject and body travel
    // percent-encoded in the mailto address.
    mail.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return mail;
}

} // namespace WebLinks

QString HelpFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Tried in order: a share folder beside the program's parent folder, help next to the program,
    // then the folder fixed at build time; when the macro is empty, that last candidate is empty
    // and skipped.
    const QStringList candidates = {
        programFolder + QStringLiteral("/../share/pairloom/help"),
        programFolder + QStringLiteral("/help"),
        QString::fromUtf8(PAIRLOOM_SOURCE_HELP_DIR),
    };
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && QFileInfo(folder + QStringLiteral("/index.html")).isFile()) {
            return QDir::cleanPath(folder);
        }
    }
    // Empty when no candidate holds index.html; HelpPageUrl then gives an empty URL and
    // ShowHelpContext opens nothing.
    return {};
}

QUrl HelpPageUrl(int helpContext)
{
    const QString folder = HelpFolder();
    if (folder.isEmpty()) {
        return {};
    }
    const auto& pages = HelpPages();
    auto page = pages.find(helpContext);
    // An unknown context takes the contents page. A known one whose file is missing falls back to
    // it below, e.g. hcFilter without filter.html opens index.html, which HelpFolder found
    // present.
    QString file =
        folder + QLatin1Char('/') + (page != pages.end() ? page->second : pages.at(hcContents));
    if (!QFileInfo(file).isFile()) {
        file = folder + QLatin1Char('/') + pages.at(hcContents);
    }
    return QUrl::fromLocalFile(file);
}

void ShowHelpContext(int helpContext)
{
    const QUrl page = HelpPageUrl(helpContext);
    if (page.isValid() && !page.isEmpty()) {
        OpenAddress(page, "the help file " + QFile::encodeName(page.toLocalFile()).toStdString());
    }
}

void SetHelpContext(QWidget* window, int helpContext)
{
    // Owned by the window, so it lives as long as the window; WindowShortcut makes F1 act anywhere
    // inside that window. Each call adds one more shortcut.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(
        key, &QShortcut::activated, window, [helpContext] { ShowHelpContext(helpContext); });
}

bool OpenWebAddress(const QUrl& address)
{
    std::string what;
    // The description only feeds the error message: a local path is called a folder or file by
    // looking on disk, a mailto address a new message, any other the address itself.
    if (address.isLocalFile()) {
        const QString path = address.toLocalFile();
        what = (QFileInfo(path).isDir() ? "the folder " : "the file ") +
            QFile::encodeName(path).toStdString();
    } else if (address.scheme() == QStringLiteral("mailto")) {
        what = "a new mail message";
    } else {
        what = "the address " + address.toString().toStdString();
    }
    return OpenAddress(address, what);
}

bool OpenAddress(const QUrl& address, const std::string& what)
{
    // The desktop's services start the program and return at once: false means that none
    // could be started (no opener such as xdg-open, no browser), which the user is told.
    const bool opened = Opener() ? Opener()(address) : QDesktopServices::openUrl(address);
    if (!opened) {
        ShowErrorMessage("Cannot open " + what + "\r\nNo program to open it was found.");
    }
    return opened;
}

void SetUrlOpener(TUrlOpener opener)
{
    Opener() = std::move(opener);
}
