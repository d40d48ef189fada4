/*
 * Tests the options dialog and the about box by scripting their modal runs. Each test queues an
 * answer with FQuestions.AnswerDialog; the callback inspects and changes named controls and
 * returns how the dialog closes. The test then calls the static Execute that shows the dialog.
 * Checks compare AppSettings in memory with Stored(), the settings read back from the store, so
 * they show what OK saved and what other closes left unchanged. ColumnBoxes and BoxOptions map
 * control names to settings, which lets one loop check every box.
 */
#include "ui/OptionsFormUnit.h"
#include "ui/AboutUnit.h"

#include "engine/ZYGlobals.h"
#include "tests/ui/DialogTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

class OptionsForm : public TDialogTest { };

// Box i shows bit i+1 of the column mask, so bit 0 and the bits above 8 have no box.
const std::vector<const char*> ColumnBoxes = {"ColFileName", "ColFolder", "ColFileSize",
    "ColCrDateTime", "ColModDateTime", "ColAccDateTime", "ColSimilarity", "ColGroup"};

TEST_F(OptionsForm, TheColumnBoxesShowBitsOneToEightAndOkKeepsTheOtherBits)
{
    struct TCase {
        const char* Label;
        std::int32_t Stored;
        std::vector<const char*> Toggle;
        std::int32_t Expected;
    };
    // First case: clearing Folder, bit 2 (0x4), in 0x7FFFFFFF gives 0x7FFFFFFB. Second: 0x00100003
    // has FileName (bit 1) set and Group (bit 8) clear, so toggling both gives 0x00100101, while
    // bits 0 and 20 pass through untouched.
    const std::vector<TCase> cases = {
        {"default mask, untick Folder", 0x7FFFFFFF, {"ColFolder"}, 0x7FFFFFFB},
        {"bits 0 and 20 stay", 0x00100001 | 0x2, {"ColFileName", "ColGroup"}, 0x00100001 | 0x100},
        {"unchanged", 0x15A, {}, 0x15A},
    };
    for (const TCase& c : cases) {
        AppSettings.Columns = c.Stored;
        std::vector<std::int32_t> seenByGrid;
        // The callback runs while the modal dialog is open; its first check shows the dialog opens
        // on the general page.
        FQuestions.AnswerDialog([&c](QObject* object) {
            auto* dialog = static_cast<QDialog*>(object);
            EXPECT_EQ(Control<QTabWidget>(dialog, "PageControl")->currentWidget()->objectName(),
                QStringLiteral("GeneralSheet"));
            for (std::size_t i = 0; i < ColumnBoxes.size(); ++i) {
                const bool bit = (c.Stored >> (i + 1)) & 1;
                EXPECT_EQ(Control<QCheckBox>(dialog, ColumnBoxes[i])->isChecked(), bit)
                    << c.Label << " " << ColumnBoxes[i];
            }
            for (const char* box : c.Toggle) {
                Click(dialog, box);
            }
            return CloseBy(dialog, cwOK);
        });
        // The callback given to Execute runs once after OK, when AppSettings already holds the new
        // mask; Execute returns true for OK.
        EXPECT_TRUE(TOptionsForm::Execute(nullptr, [&seenByGrid] {
            // The grid applies the mask the dialog has just stored.
            seenByGrid.push_back(AppSettings.Columns);
        }));
        EXPECT_EQ(AppSettings.Columns, c.Expected) << c.Label;
        EXPECT_EQ(seenByGrid, std::vector<std::int32_t> {c.Expected}) << c.Label;
        // The stored copy matches as well, so OK saves the mask as well as setting it in memory.
        EXPECT_EQ(Stored().Columns, c.Expected) << c.Label;
    }
}

TEST_F(OptionsForm, ThePriorityListShowsItsItemAndKeepsAValueItHasNoItemFor)
{
    struct TCase {
        std::uint8_t Stored;
        QString Shown;
        int Choose; // -1: leave the list alone
        std::uint8_t Expected;
    };
    // A combo index stores the same number, so 2 shows "Lower" and 5 shows "Highest". A stored 6
    // has no item: it shows empty text and survives an untouched OK, while choosing index 1
    // replaces it with 1.
    const std::vector<TCase> cases = {
        {2, QStringLiteral("Lower"), -1, 2},
        {2, QStringLiteral("Lower"), 0, 0},
        {5, QStringLiteral("Highest"), 3, 3},
        {6, QString(), -1, 6},
        {6, QString(), 1, 1},
    };
    for (const TCase& c : cases) {
        AppSettings.Priority = c.Stored;
        FQuestions.AnswerDialog([&c](QObject* object) {
            auto* dialog = static_cast<QDialog*>(object);
            auto* list = Control<QComboBox>(dialog, "PriorityComboBox");
            EXPECT_EQ(list->currentText(), c.Shown) << int(c.Stored);
            EXPECT_EQ(list->count(), PriorityItemCount);
            if (c.Choose >= 0) {
                list->setCurrentIndex(c.Choose);
            }
            return CloseBy(dialog, cwOK);
        });
        TOptionsForm::Execute(nullptr, {});
        EXPECT_EQ(AppSettings.Priority, c.Expected) << int(c.Stored) << " " << c.Choose;
    }
}

// Every box of the dialog with the option it shows.
struct TBoxOption {
    const char* Box;
    // A pointer to a bool member of TSettings, applied to any settings object with .* or ->*.
    bool TSettings::*Option;
};
const std::vector<TBoxOption> BoxOptions = {
    {"MinimizeToTray", &TSettings::MinimizeToTray},
    {"LoadLastProject", &TSettings::LoadLastProject},
    {"ProtectSysFiles", &TSettings::ProtectSysFiles},
    {"ShowUserCheckedColor", &TSettings::ShowUserCheckedColor},
    {"ShowUserCheckedBold", &TSettings::ShowUserCheckedBold},
    {"RemoveSingleFileGroups", &TSettings::RemoveSingleFileGroups},
    {"EnableLog", &TSettings::EnableLog},
    {"SkipZeroFiles", &TSettings::SkipZeroFiles},
    {"DelWholeGroupWarning", &TSettings::ShowDelWholeGroupWarning},
    {"PreviewOfficeFiles", &TSettings::PreviewOfficeFiles},
    {"PreserveGroupOrder", &TSettings::PreserveGroupOrder},
};

// Turns every box and the priority to the other value (disabled boxes as the user cannot).
int ChangeEverything(QDialog* dialog, TCloseWay way)
{
    for (const TBoxOption& option : BoxOptions) {
        auto* box = Control<QCheckBox>(dialog, option.Box);
        if (box->isEnabled()) {
            box->click();
        }
    }
    // Toggling every column box flips bits 1 to 8 of the mask.
    for (const char* box : ColumnBoxes) {
        Click(dialog, box);
    }
    // Index 4 is stored as priority 4, which the test below expects after OK.
    Control<QComboBox>(dialog, "PriorityComboBox")->setCurrentIndex(4);
    return CloseBy(dialog, way, "OKButton", "CancelButton", "PriorityComboBox");
}

TEST_F(OptionsForm, OkStoresEveryControlAndAFreshLoadReadsThemWhileOtherClosesChangeNothing)
{
    // Boxes this system cannot serve are disabled; the user cannot change them.
    std::vector<bool> changeable;
    {
        // A probe form records which boxes are enabled on this system, so each box's expected
        // value depends on whether the user could change it.
        TOptionsForm probe(AppSettings, {});
        for (const TBoxOption& option : BoxOptions) {
            changeable.push_back(Control<QCheckBox>(&probe, option.Box)->isEnabled());
        }
    }
    for (TCloseWay way : {cwOK, cwCancel, cwEsc, cwCloseBox}) {
        // Each close way starts from saved defaults, so memory, store and before agree before the
        // dialog runs.
        AppSettings = TSettings::Defaults();
        ASSERT_TRUE(AppSettings.Save());
        const TSettings before = AppSettings;
        FQuestions.AnswerDialog([way](QObject* dialog) {
            return ChangeEverything(static_cast<QDialog*>(dialog), way);
        });
        const bool ok = TOptionsForm::Execute(nullptr, {});
        const char* label = CloseWayName(way);
        EXPECT_EQ(ok, way == cwOK) << label;

        const TSettings stored = Stored();
        // Both the in-memory settings and a fresh load from the store must show the new values
        // after OK and the old values after any other close.
        for (const TSettings* settings : std::vector<const TSettings*> {&AppSettings, &stored}) {
            for (std::size_t i = 0; i < BoxOptions.size(); ++i) {
                const TBoxOption& option = BoxOptions[i];
                const bool expected =
                    way == cwOK && changeable[i] ? !(before.*option.Option) : before.*option.Option;
                EXPECT_EQ(settings->*option.Option, expected) << label << " " << option.Box;
            }
            EXPECT_EQ(settings->Priority, way == cwOK ? 4 : before.Priority) << label;
            // Flipping bits 1 to 8 of the default 0x7FFFFFFF clears 0x1FE and gives 0x7FFFFE01.
            EXPECT_EQ(settings->Columns, way == cwOK ? std::int32_t(0x7FFFFE01) : before.Columns)
                << label;
        }
    }
}

TEST_F(OptionsForm, BoxesThisSystemCannotServeAreDisabledAndKeepTheirValues)
{
    // PreviewOfficeFiles is disabled here, yet it stays checked and has a tooltip explaining it,
    // and OK leaves it true.
    AppSettings.PreviewOfficeFiles = true;
    TOptionsForm form(AppSettings, {});
    auto* office = Control<QCheckBox>(&form, "PreviewOfficeFiles");
    EXPECT_FALSE(office->isEnabled());
    EXPECT_TRUE(office->isChecked());
    EXPECT_FALSE(office->toolTip().isEmpty());
    auto* tray = Control<QCheckBox>(&form, "MinimizeToTray");
    // The tray box is enabled only where Qt reports a system tray.
    EXPECT_EQ(tray->isEnabled(), QSystemTrayIcon::isSystemTrayAvailable());
    // OKButtonClick is called directly, without showing the form.
    form.OKButtonClick();
    EXPECT_TRUE(AppSettings.PreviewOfficeFiles);
    ExpectHelpKeyOpens(form, "EnableLog", hcOptions, FOpened);
}

TEST_F(OptionsForm, AFailedSaveIsReportedAndTheDialogStillCloses)
{
    // The store's file lies below a regular file, so the save fails with the system's "Not a
    // directory".
    platform::TRegistryStore broken(FTree.AddFile("not-a-folder", "x") + "/Twinrake.reg");
    platform::TScopedRegistryStore scope(broken);
    FQuestions.AnswerDialog([](QObject* dialog) {
        Click(dialog, "ColFolder");
        return CloseBy(static_cast<QDialog*>(dialog), cwOK);
    });
    // Execute still returns true and AppSettings keeps the new mask even though saving failed; the
    // failure shows as a single qkError question.
    EXPECT_TRUE(TOptionsForm::Execute(nullptr, {}));
    EXPECT_EQ(AppSettings.Columns, 0x7FFFFFFB);
    // The first line as before, then the file and the system's reason.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        (std::vector<std::string> {"The options could not be saved.\r\nFile: \"" + broken.Path() +
            "\"\r\nReason: Not a directory"}));
}

TEST_F(OptionsForm, TheAboutBoxNamesTheProgramAndClosesWithEscOrClose)
{
    // InitProductGlobals fills ProductTitle, which InfoText puts on its first line.
    InitProductGlobals();
    const QString text = TAboutForm::InfoText();
    EXPECT_TRUE(text.startsWith(QString::fromStdString(ProductTitle) + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("\nFor Linux\n\n")));
    for (TCloseWay way : {cwCancel, cwEsc}) {
        FQuestions.AnswerDialog([way](QObject* object) {
            auto* dialog = static_cast<QDialog*>(object);
            EXPECT_EQ(
                Control<QTextEdit>(dialog, "InfoMemo")->toPlainText(), TAboutForm::InfoText());
            EXPECT_EQ(Control<QWidget>(dialog, "Image1")->size(), QSize(96, 96));
            return CloseBy(dialog, way, "CloseButton", "CloseButton", "CloseButton");
        });
        TAboutForm::Execute(nullptr);
    }
    // Both queued answers were used and no other dialog appeared, so each Execute showed exactly
    // one dialog.
    EXPECT_EQ(FQuestions.AnswersLeft(), 0u);
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

} // namespace
