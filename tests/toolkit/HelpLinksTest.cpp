#include "toolkit/HelpLinks.h"

#include "engine/Questions.h"
#include "tests/support/TempTree.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(HelpLinks, EveryHelpContextOpensAnExistingPageThroughTheOpener)
{
    std::vector<QUrl> opened;
    SetUrlOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    for (int context :
        std::vector<int> {hcContents, hcMainWindow, hcOptions, hcFilter, hcExclusions, 4242}) {
        ShowHelpContext(context);
    }
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 6u);
    for (const QUrl& url : opened) {
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
    }
    // A context without a page of its own falls back to the contents.
    EXPECT_EQ(opened.back(), HelpPageUrl(hcContents));
}

// The text of a help page (UTF-8), or empty when it cannot be read.
QString HelpPageText(const QString& page)
{
    QFile file(HelpFolder() + QLatin1Char('/') + page);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The part of a page from the element with the id to the next heading of its rank or higher.
QString HelpSection(const QString& text, const QString& id)
{
    const qsizetype start = text.indexOf(QStringLiteral("id=\"") + id + QLatin1Char('"'));
    if (start < 0) {
        return {};
    }
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("<h[12][ >]")), start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

TEST(HelpPages, EveryLinkBetweenThePagesLeadsToAPageAndSectionThatExist)
{
    const QStringList pages = QDir(HelpFolder()).entryList({QStringLiteral("*.html")});
    ASSERT_FALSE(pages.isEmpty());
    const QRegularExpression link(QStringLiteral("href=\"([^\":#]*)(?:#([^\"]*))?\""));
    int links = 0;
    for (const QString& page : pages) {
        const QString text = HelpPageText(page);
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            const QString target = found.captured(1).isEmpty() ? page : found.captured(1);
            const QString where = page + QStringLiteral(" -> ") + found.captured(0);
            ++links;
            ASSERT_TRUE(QFileInfo(HelpFolder() + QLatin1Char('/') + target).isFile())
                << where.toStdString();
            if (!found.captured(2).isEmpty()) {
                EXPECT_FALSE(HelpSection(HelpPageText(target), found.captured(2)).isEmpty())
                    << where.toStdString();
            }
        }
    }
    EXPECT_GT(links, 0);
}

// A user who finds a file that Perform left behind looks up its name in the contents; the
// contents lead to the section that explains each name, and that section says what to do in
// each case it can come to.
TEST(HelpPages, TheContentsLeadToWhatEachNameThatPerformLeavesBehindMeans)
{
    const QString contents = HelpPageText(QStringLiteral("index.html"));
    const QRegularExpression item(
        QStringLiteral("<li><a href=\"([^\"#]*)#([^\"]*)\">((?:(?!</li>).)*)</li>"),
        QRegularExpression::DotMatchesEverythingOption);
    QString section;
    QString itemText;
    for (auto match = item.globalMatch(contents); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(3).contains(QStringLiteral(".pairloom-claim"))) {
            itemText = found.captured(3);
            section = HelpSection(HelpPageText(found.captured(1)), found.captured(2));
        }
    }
    ASSERT_FALSE(section.isEmpty()) << "no item of the contents names .pairloom-claim";
    for (const char* name : {".pairloom-claim", ".pairloom-part", ".tmp$_$"}) {
        EXPECT_TRUE(itemText.contains(QLatin1String(name))) << name;
        EXPECT_TRUE(section.contains(QLatin1String(name))) << name;
    }
    // The cases that the section answers: a name cut short at the 255 bytes a name may have
    // (where its whole name is found), a file of that name there again, and a link's file whose
    // extension no results show.
    for (const char* answer : {"255 bytes", "To find the whole name", "is there again",
             "The extension is found", "TWRK_AutoSave.twrk"}) {
        EXPECT_TRUE(section.contains(QLatin1String(answer))) << answer;
    }
}

// F1 in the main window opens the contents (its Help item's shortcut); in the dialogs that
// have a page, that page. The main window's page says so.
TEST(HelpPages, TheMainWindowsPageSaysWhatFOneOpens)
{
    const QString keyboard =
        HelpSection(HelpPageText(QStringLiteral("main-window.html")), QStringLiteral("keyboard"));
    EXPECT_TRUE(keyboard.contains(QStringLiteral("<kbd>F1</kbd> opens the contents of this help")))
        << keyboard.toStdString();
}

TEST(HelpLinks, TheMailLinkIsAValidAddressWithItsTextEncoded)
{
    const QUrl mail = WebLinks::TellAFriendMail();
    ASSERT_TRUE(mail.isValid());
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    const QUrlQuery query(mail);
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("subject")).isEmpty());
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .contains(WebLinks::HomePage().toString()));
    EXPECT_FALSE(mail.toString(QUrl::FullyEncoded).contains(QLatin1Char(' ')));
}

TEST(HelpLinks, TheMailNamesTheProgramAndItsDownloadPage)
{
    const QUrlQuery query(WebLinks::TellAFriendMail());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("I found a great application - Twinrake!"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(WebLinks::DownloadPage().toString()));
    EXPECT_TRUE(body.contains(QStringLiteral("duplicate files")));
}

TEST(HelpLinks, FOneInADialogOpensThePageOfItsContext)
{
    std::vector<QUrl> opened;
    SetUrlOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    SetHelpContext(&dialog, hcFilter);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), HelpPageUrl(hcFilter));
    EXPECT_TRUE(opened.front().toString().endsWith(QStringLiteral("filter.html")));
}

// Records every address the desktop's services are asked to open for the schemes it handles.
class TAddressCatcher : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> Caught;

public Q_SLOTS:
    void Catch(const QUrl& url) { Caught.push_back(url); }
};

TEST(HelpLinks, WhatNoProgramCouldOpenIsNamedInAnErrorMessage)
{
    testing_support::TTempTree tree;
    const std::string folder = tree.AddFolder("Photos 2019");
    const std::string file = tree.AddFile("Photos 2019/beach.jpg", "jpeg");
    const std::string help = QFile::encodeName(HelpPageUrl(hcFilter).toLocalFile()).toStdString();
    ASSERT_FALSE(help.empty());
    const std::string none = "\r\nNo program to open it was found.";
    struct TCase {
        const char* Label;
        std::function<void()> Open;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"help", [] { ShowHelpContext(hcFilter); }, "Cannot open the help file " + help + none},
        {"web page", [] { OpenWebAddress(WebLinks::Faq()); },
            "Cannot open the address " + WebLinks::Faq().toString().toStdString() + none},
        {"mail", [] { OpenWebAddress(WebLinks::TellAFriendMail()); },
            "Cannot open a new mail message" + none},
        {"folder", [&] { OpenWebAddress(QUrl::fromLocalFile(QString::fromStdString(folder))); },
            "Cannot open the folder " + folder + none},
        {"file", [&] { OpenWebAddress(QUrl::fromLocalFile(QString::fromStdString(file))); },
            "Cannot open the file " + file + none},
        {"named by the caller", [] { OpenAddress(WebLinks::Faq(), "the FAQ"); },
            "Cannot open the FAQ" + none},
    };
    for (const bool started : {false, true}) {
        for (const TCase& c : cases) {
            TScriptedQuestions questions;
            TScopedQuestions scoped(questions);
            int asked = 0;
            SetUrlOpener([&asked, started](const QUrl&) {
                ++asked;
                return started;
            });
            c.Open();
            SetUrlOpener(nullptr);
            EXPECT_EQ(asked, 1) << c.Label;
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkError),
                started ? std::vector<std::string> {} : std::vector<std::string> {c.Message})
                << c.Label << (started ? ", started" : ", not started");
        }
    }
}

TEST(HelpLinks, TheDesktopsAnswerDecidesWhetherTheUserIsTold)
{
    // The test platform has no program to open anything: its services refuse every address.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    TScriptedQuestions questions;
    TScopedQuestions scoped(questions);
    EXPECT_FALSE(OpenWebAddress(WebLinks::Support()));
    EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {"Cannot open the address " +
            WebLinks::Support().toString().toStdString() + "\r\nNo program to open it was found."});

    // A program the desktop has for the scheme takes the address: nothing is said.
    TAddressCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Catch");
    const bool opened = OpenWebAddress(WebLinks::Support());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(catcher.Caught, std::vector<QUrl> {WebLinks::Support()});
    EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkError).size(), 1u);
}

} // namespace

#include "HelpLinksTest.moc"
