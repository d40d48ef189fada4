// What the user types into the date and number fields of the filter, exclusion and quick-check
// dialogs, under the locales users run the program in: the field shows what was typed, and what
// is stored is what the field shows.
#include "engine/FileTimeHelper.h"
#include "engine/Filter.h"
#include "platform/FileTime.h"
#include "tests/support/ScopedLocale.h"
#include "tests/ui/DialogTestSupport.h"
#include "toolkit/WholeNumberBox.h"
#include "ui/ExcludeUnit.h"
#include "ui/FilterUnit.h"
#include "ui/QuickCheckUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QToolTip>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

using testing_support::TScopedLocale;

enum TDialogKind { dkFilter, dkExclude, dkQuickCheck };

const char* DialogName(TDialogKind kind)
{
    switch (kind) {
    case dkFilter:
        return "filter";
    case dkExclude:
        return "exclusions";
    case dkQuickCheck:
        return "quick check";
    }
    return "";
}

// The names of a dialog's older-than and smaller-than boxes (their fields have the same names
// in all three).
const char* OlderBox(TDialogKind kind)
{
    return kind == dkQuickCheck ? "QuickCheckOlderFiles" : "DoNotMarkOlderFiles";
}

const char* SmallerBox(TDialogKind kind)
{
    return kind == dkQuickCheck ? "QuickCheckSmallerFiles" : "DoNotMarkSmallerFileSize";
}

double OlderLimit(TDialogKind kind, const TSettings& s)
{
    switch (kind) {
    case dkFilter:
        return s.Filter.FiltOlderFilesDate;
    case dkExclude:
        return s.OlderFilesDate;
    case dkQuickCheck:
        return s.QuickCheckOlderFilesDate;
    }
    return 0.0;
}

std::int64_t SmallerLimit(TDialogKind kind, const TSettings& s)
{
    switch (kind) {
    case dkFilter:
        return s.Filter.FiltSmallerFileSize;
    case dkExclude:
        return s.SmallerFileSize;
    case dkQuickCheck:
        return s.QuickCheckSmallerFileSize;
    }
    return 0;
}

double Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    return EncodeDateTime(year, month, day, hour, minute, 0, 0).value_or(-1.0e9);
}

class TypedFields : public TDialogTest {
protected:
    void TearDown() override
    {
        FDialog.reset();
        TDialogTest::TearDown();
    }

    // Opens the dialog on AppSettings, shown and active as the user meets it.
    QDialog& Open(TDialogKind kind)
    {
        FDialog.reset();
        switch (kind) {
        case dkFilter:
            FDialog = std::make_unique<TFilterForm>(AppSettings);
            break;
        case dkExclude:
            FDialog = std::make_unique<TExcludeForm>(AppSettings);
            break;
        case dkQuickCheck:
            FDialog = std::make_unique<TQuickCheckForm>(AppSettings, FNoResults);
            break;
        }
        FDialog->show();
        QApplication::setActiveWindow(FDialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(FDialog.get()));
        return *FDialog;
    }

    // Ticks the rule's box with the mouse and moves on to its field with Tab, as the user does.
    template<class TField>
    TField* TickAndTabTo(const char* box, const char* field)
    {
        auto* check = Control<QCheckBox>(FDialog.get(), box);
        QTest::mouseClick(check, Qt::LeftButton);
        EXPECT_TRUE(check->isChecked()) << box;
        QTest::keyClick(check, Qt::Key_Tab);
        auto* control = Control<TField>(FDialog.get(), field);
        EXPECT_TRUE(control->hasFocus()) << field;
        return control;
    }

    void ClickOk()
    {
        QTest::mouseClick(Control<QPushButton>(FDialog.get(), "OKButton"), Qt::LeftButton);
    }

    TNoResults FNoResults;
    std::unique_ptr<QDialog> FDialog;
};

TEST_F(TypedFields, ATypedDateIsShownAndStoredAsTypedWithItsFourDigitYear)
{
    struct TCase {
        const char* Locale;
        const char* Typed;
        const char* Shown;
        double Stored;
    };
    const std::vector<TCase> cases = {
        {"de_DE", "15.06.1980", "15.06.1980", Day(1980, 6, 15)},
        {"de_DE", "15061980", "15.06.1980", Day(1980, 6, 15)},
        {"de_DE", "15.06.2080", "15.06.2080", Day(2080, 6, 15)},
        {"de_DE", "31.12.2199", "31.12.2199", Day(2199, 12, 31)},
        {"de_DE", "13.12.1901", "13.12.1901", Day(1901, 12, 13)},
        {"en_US", "6/15/1980", "6/15/1980", Day(1980, 6, 15)},
        {"en_US", "12/31/1899", "12/31/1899", Day(1899, 12, 31)},
        {"fr_FR", "15/06/1980", "15/06/1980", Day(1980, 6, 15)},
        {"tr_TR", "15.06.1980", "15.06.1980", Day(1980, 6, 15)},
        {"ja_JP", "1980/06/15", "1980/06/15", Day(1980, 6, 15)},
        {"C", "15 Jun 1980", "15 Jun 1980", Day(1980, 6, 15)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " under " + c.Locale);
        TScopedLocale locale(c.Locale);
        AppSettings = TSettings::Defaults();
        Open(dkFilter);
        auto* field = TickAndTabTo<QDateEdit>("DoNotMarkOlderFiles", "OlderFilesDateTime");
        QTest::keyClicks(field, QString::fromLatin1(c.Typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.Shown));
        ClickOk();
        EXPECT_FALSE(FDialog->isVisible());
        EXPECT_TRUE(AppSettings.Filter.FiltDoNotMarkOlderFiles);
        EXPECT_EQ(AppSettings.Filter.FiltOlderFilesDate, c.Stored);
    }
}

TEST_F(TypedFields, EveryDialogsDateFieldStoresTheDayItShows)
{
    TScopedLocale locale("de_DE");
    for (TDialogKind kind : {dkFilter, dkExclude, dkQuickCheck}) {
        SCOPED_TRACE(DialogName(kind));
        AppSettings = TSettings::Defaults();
        Open(kind);
        auto* field = TickAndTabTo<QDateEdit>(OlderBox(kind), "OlderFilesDateTime");
        QTest::keyClicks(field, QStringLiteral("01.07.1965"));
        EXPECT_EQ(field->text(), QStringLiteral("01.07.1965"));
        QTest::keyClick(field, Qt::Key_Tab);
        if (kind == dkFilter) {
            ClickOk();
        }
        EXPECT_EQ(OlderLimit(kind, AppSettings), Day(1965, 7, 1));
    }
}

TEST_F(TypedFields, ADateLimitIsTheStartOfTheDayItsFieldShows)
{
    // "Modified before 01.07.2026": a stored limit that carries a clock time (the moment an
    // earlier version first started, taken as its default) must not hide it. Files of 1 July are
    // not before 1 July, whatever their time of day; a file of 30 June is.
    const double storedWithTime = Day(2026, 7, 1, 12, 4);
    struct TFile {
        double Modified;
        bool Before;
    };
    const std::vector<TFile> files = {
        {Day(2026, 6, 30, 23, 59), true},
        {Day(2026, 7, 1), false},
        {Day(2026, 7, 1, 11, 50), false},
        {Day(2026, 7, 1, 12, 20), false},
    };
    auto record = [](double localDateTime) {
        // The test program runs in UTC, so the local date-time is the UTC one.
        platform::TFindRecord entry;
        entry.Name = "a.txt";
        entry.Size = 1;
        const std::int64_t ms = DateTimeToUnixMs(localDateTime).value_or(0);
        entry.LastWriteTime = platform::FileTimeFromUnix(ms / 1000, 0);
        entry.CreationTime = entry.LastWriteTime;
        entry.LastAccessTime = entry.LastWriteTime;
        return entry;
    };
    TScopedLocale locale("de_DE");
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "date typed" : "date as shown");
        AppSettings = TSettings::Defaults();
        AppSettings.Filter.FiltOlderFilesDate = storedWithTime;
        AppSettings.Filter.FilterDateOlderType = 1;
        Open(dkFilter);
        auto* field = TickAndTabTo<QDateEdit>("DoNotMarkOlderFiles", "OlderFilesDateTime");
        EXPECT_EQ(field->text(), QStringLiteral("01.07.2026"));
        if (typed) {
            QTest::keyClicks(field, QStringLiteral("01.07.2026"));
        }
        ClickOk();
        const TFilter& filter = AppSettings.Filter;
        EXPECT_EQ(filter.FiltOlderFilesDate, Day(2026, 7, 1));
        for (const TFile& file : files) {
            EXPECT_EQ(filter.Matches("/d/", record(file.Modified)), file.Before)
                << DateTimeToDisplayText(file.Modified);
        }
    }
    // The dialogs that store at once give the rule the shown day when it is switched on.
    for (TDialogKind kind : {dkExclude, dkQuickCheck}) {
        SCOPED_TRACE(DialogName(kind));
        AppSettings = TSettings::Defaults();
        AppSettings.OlderFilesDate = storedWithTime;
        AppSettings.QuickCheckOlderFilesDate = storedWithTime;
        Open(kind);
        TickAndTabTo<QDateEdit>(OlderBox(kind), "OlderFilesDateTime");
        EXPECT_EQ(OlderLimit(kind, AppSettings), Day(2026, 7, 1));
    }
}

TEST_F(TypedFields, ASizeFieldRefusesWhatIsNoWholeNumberVisiblyAndKeepsItsNumber)
{
    const char* const locales[] = {"C", "de_DE", "en_US", "fr_FR"};
    // Decimals with either mark, a thousands separator of some locale, a sign, a number past the
    // field's range.
    const char* const refused[] = {"1.5", "2.5", "1,5", "12.345", "1 5", "-3", "3000000000"};
    for (TDialogKind kind : {dkFilter, dkExclude, dkQuickCheck}) {
        for (const char* name : locales) {
            SCOPED_TRACE(std::string(DialogName(kind)) + " under " + name);
            TScopedLocale locale(name);
            AppSettings = TSettings::Defaults();
            AppSettings.Filter.FiltSmallerFileSize = 500;
            AppSettings.SmallerFileSize = 500;
            AppSettings.QuickCheckSmallerFileSize = 500;
            QDialog& dialog = Open(kind);
            auto* field = TickAndTabTo<TWholeNumberBox>(SmallerBox(kind), "SmallerFileSize");
            auto* edit = field->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            const QColor textColour = field->palette().color(QPalette::Text);
            for (const char* typed : refused) {
                SCOPED_TRACE(typed);
                field->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(field, QString::fromLatin1(typed));
                // Shown as typed, marked refused, with the hint at the field.
                EXPECT_EQ(field->text(), QString::fromLatin1(typed));
                EXPECT_NE(edit->palette().color(QPalette::Text), textColour);
                EXPECT_FALSE(field->Hint().isEmpty());
                EXPECT_TRUE(QToolTip::isVisible());
                EXPECT_EQ(QToolTip::text(), field->Hint());
                // Enter does not take it, nor confirm the dialog.
                QTest::keyClick(field, Qt::Key_Return);
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(SmallerLimit(kind, AppSettings), 500);
                // Leaving the field shows its number again and says the entry was not taken.
                QTest::keyClick(field, Qt::Key_Tab);
                EXPECT_EQ(field->text(), QStringLiteral("500"));
                EXPECT_EQ(edit->palette().color(QPalette::Text), textColour);
                EXPECT_TRUE(field->Hint().contains(QString::fromLatin1(typed)))
                    << field->Hint().toStdString();
                EXPECT_EQ(SmallerLimit(kind, AppSettings), 500);
            }
            // A whole number is taken as typed.
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, QStringLiteral("1536"));
            EXPECT_TRUE(field->Hint().isEmpty());
            QTest::keyClick(field, Qt::Key_Tab);
            if (kind == dkFilter) {
                ClickOk();
            }
            EXPECT_EQ(SmallerLimit(kind, AppSettings), 1536);
        }
    }
}

TEST_F(TypedFields, ADecimalTypedBeforeOkIsNeverStoredAsAnotherNumber)
{
    // "2.5" typed and the dialog confirmed at once with the mouse: the filter keeps its limit,
    // never 25 (where "." groups thousands) or 2 (the entry's first digit).
    for (const char* name : {"C", "de_DE"}) {
        SCOPED_TRACE(name);
        TScopedLocale locale(name);
        AppSettings = TSettings::Defaults();
        AppSettings.Filter.FiltBiggerFileSize = 500;
        Open(dkFilter);
        auto* field = TickAndTabTo<TWholeNumberBox>("DoNotMarkBiggerFileSize", "BiggerFileSize");
        QTest::keyClicks(field, QStringLiteral("2.5"));
        ClickOk();
        EXPECT_FALSE(FDialog->isVisible());
        EXPECT_TRUE(AppSettings.Filter.FiltDoNotMarkBiggerFileSize);
        EXPECT_EQ(AppSettings.Filter.FiltBiggerFileSize, 500);
        EXPECT_EQ(field->text(), QStringLiteral("500"));
    }
}

} // namespace
