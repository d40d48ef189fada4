#include "toolkit/FilePropertiesForm.h"

#include "tests/support/TempTree.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool HasSurrogate(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) { return unit.isSurrogate(); });
}

TEST(FilePropertiesForm, TheCaptionShowsTheFileNameAsTheGridDoes)
{
    testing_support::TTempTree tree;
    struct TCase {
        const char* Name;
        QString Caption;
    };
    const std::vector<TCase> cases = {
        {"notes.txt", QStringLiteral("notes.txt Properties")},
        {"Été.txt", QStringLiteral("Été.txt Properties")},
        // A stray byte shows as U+FFFD, which the window manager can show; never as a lone
        // surrogate, which it shows as "?".
        {"pic\xFF.jpg", QStringLiteral("pic\uFFFD.jpg Properties")},
    };
    for (const TCase& c : cases) {
        TFilePropertiesForm form;
        form.SetFile(tree.AddFile(c.Name, "x"));
        const QString caption = form.windowTitle();
        EXPECT_EQ(caption, c.Caption) << c.Name;
        EXPECT_FALSE(HasSurrogate(caption)) << c.Name;
    }
}

TEST(FilePropertiesForm, TheNameAndFolderBoxesShowAndCopyAStrayByteAsTheReplacementCharacter)
{
    // Each stray byte of a name that is not UTF-8 shows as U+FFFD, as in the caption and the
    // grid: a lone surrogate would be copied and read out as "?".
    testing_support::TTempTree tree;
    const std::string path = tree.AddFile("odd\xFE/dup\xFFname.txt", "x");
    TFilePropertiesForm form;
    form.SetFile(path);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct TCase {
        const char* Box;
        QString Text;
    };
    const std::vector<TCase> cases = {
        {"NameEdit", QStringLiteral("dup\uFFFDname.txt")},
        {"FolderEdit", QString::fromLatin1(tree.Root()) + QStringLiteral("odd\uFFFD/")},
    };
    for (const TCase& c : cases) {
        auto* box = form.findChild<QLineEdit*>(QString::fromLatin1(c.Box));
        ASSERT_NE(box, nullptr) << c.Box;
        EXPECT_EQ(box->text(), c.Text) << c.Box;
        EXPECT_FALSE(HasSurrogate(box->text())) << c.Box;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(accessible, nullptr) << c.Box;
        EXPECT_EQ(accessible->text(QAccessible::Value), c.Text) << c.Box;

        // What the user copies from the box, with the keys on the box itself.
        QGuiApplication::clipboard()->clear();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.Text) << c.Box;
    }
}

} // namespace
