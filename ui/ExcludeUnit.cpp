/*
 * The exclusion options dialog edits the settings object it is given. The size and date rows, and
 * the file-name check box, write into the settings as soon as they change. The extension list, the
 * file-name words and DoNotMarkFolders are written only by OK, which then saves the options and
 * closes. Cancel only closes, so values the rows have already written stay in the settings.
 */
#include "ui/ExcludeUnit.h"

#include "ui_ExcludeUnit.h"

#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "toolkit/ChoiceWheel.h"
#include "toolkit/DateRow.h"
#include "toolkit/DialogKeys.h"
#include "toolkit/HelpLinks.h"
#include "toolkit/SizeRow.h"
#include "ui/OptionsFormUnit.h"

TExcludeForm::TExcludeForm(TSettings& settings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FUi(std::make_unique<Ui::ExcludeForm>())
    , FSettings(settings)
{
    // The four rows bind a check box, a value field and a unit or kind field each. The date rows
    // format their caption with "%1".
    FUi->setupUi(this);
    FSmaller =
        new TSizeRow(FUi->DoNotMarkSmallerFileSize, FUi->SmallerFileSize, FUi->SmallerFileSizeType);
    FBigger =
        new TSizeRow(FUi->DoNotMarkBiggerFileSize, FUi->BiggerFileSize, FUi->BiggerFileSizeType);
    FOlder = new TDateRow(FUi->DoNotMarkOlderFiles, FUi->OlderFilesDateTime,
        FUi->ExcludeDateOlderType, tr("%1 before:"));
    FNewer = new TDateRow(FUi->DoNotMarkNewerFiles, FUi->NewerFilesDateTime,
        FUi->ExcludeDateNewerType, tr("%1 after:"));

    connect(FUi->AddButton, &QPushButton::clicked, this, &TExcludeForm::AddButtonClick);
    // Enter in the extension edit adds the extension instead of confirming the dialog.
    InstallEnterKeyAction(FUi->ExtEdit, [this] { AddButtonClick(); });
    connect(FUi->OKButton, &QPushButton::clicked, this, &TExcludeForm::OKButtonClick);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    InstallHelpKey(this, hcExclusions);
    // A wheel over a choice box changes it only when the box has the focus, so scrolling the
    // dialog does not change a value by accident.
    LetChoicesTakeWheelOnlyWithFocus(this);

    // The rows are filled before the handlers are connected, so filling them does not write back
    // into the settings.
    FormShow();
    ConnectImmediateHandlers();
}

TExcludeForm::~TExcludeForm() = default;

bool TExcludeForm::Execute(QWidget* owner)
{
    // Runs against the program-wide AppSettings; true only when the dialog was closed with OK.
    TExcludeForm form(AppSettings, owner);
    return ExecDialog(&form) == QDialog::Accepted;
}

void TExcludeForm::FormShow()
{
    const TSettings& s = FSettings;
    FUi->ExtCheckListBox->SetExtensions(s.ExcludeExt, s.ExcludeExtList);
    FSmaller->Fill(s.DoNotMarkSmallerFileSize, s.SmallerFileSize, s.SmallerFileSizeType);
    FBigger->Fill(s.DoNotMarkBiggerFileSize, s.BiggerFileSize, s.BiggerFileSizeType);
    FOlder->Fill(s.DoNotMarkOlderFiles, s.OlderFilesDate, s.ExcludeDateOlderType);
    FNewer->Fill(s.DoNotMarkNewerFiles, s.NewerFilesDate, s.ExcludeDateNewerType);
    FUi->DoNotMarkFileNames->setChecked(s.DoNotMarkFileNames);
    FUi->ExcludeFileNameWords->setText(QString::fromStdString(s.ExcludeFileNameWords));
    FUi->DoNotMarkFolders->setChecked(s.DoNotMarkFolders);
    // The words and the folder option only matter while file names are excluded, so they are
    // enabled with that check box.
    FUi->ExcludeFileNameWords->setEnabled(s.DoNotMarkFileNames);
    FUi->DoNotMarkFolders->setEnabled(s.DoNotMarkFileNames);
}

void TExcludeForm::ConnectImmediateHandlers()
{
    // The lambdas capture the settings by reference and are tied to this dialog, so they run only
    // while it exists.
    TSettings& s = FSettings;
    connect(FSmaller, &TSizeRow::Toggled, this, [&s](bool on) { s.DoNotMarkSmallerFileSize = on; });
    connect(FSmaller, &TSizeRow::LimitChanged, this,
        [&s](std::int64_t limit) { s.SmallerFileSize = limit; });
    connect(FSmaller, &TSizeRow::UnitChanged, this,
        [&s](std::uint8_t unit) { s.SmallerFileSizeType = unit; });
    connect(FBigger, &TSizeRow::Toggled, this, [&s](bool on) { s.DoNotMarkBiggerFileSize = on; });
    connect(FBigger, &TSizeRow::LimitChanged, this,
        [&s](std::int64_t limit) { s.BiggerFileSize = limit; });
    connect(FBigger, &TSizeRow::UnitChanged, this,
        [&s](std::uint8_t unit) { s.BiggerFileSizeType = unit; });
    connect(FOlder, &TDateRow::Toggled, this, [&s](bool on) { s.DoNotMarkOlderFiles = on; });
    connect(FOlder, &TDateRow::DateChanged, this, [&s](double date) { s.OlderFilesDate = date; });
    connect(FOlder, &TDateRow::KindChanged, this,
        [&s](std::uint8_t kind) { s.ExcludeDateOlderType = kind; });
    connect(FNewer, &TDateRow::Toggled, this, [&s](bool on) { s.DoNotMarkNewerFiles = on; });
    connect(FNewer, &TDateRow::DateChanged, this, [&s](double date) { s.NewerFilesDate = date; });
    connect(FNewer, &TDateRow::KindChanged, this,
        [&s](std::uint8_t kind) { s.ExcludeDateNewerType = kind; });
    // Unlike the rows, this handler also turns the dependent controls on and off.
    connect(FUi->DoNotMarkFileNames, &QCheckBox::toggled, this, [this](bool on) {
        FSettings.DoNotMarkFileNames = on;
        FUi->ExcludeFileNameWords->setEnabled(on);
        FUi->DoNotMarkFolders->setEnabled(on);
    });
}

void TExcludeForm::AddButtonClick()
{
    // The list decides how the typed text becomes an extension.
    FUi->ExtCheckListBox->AddExtension(FUi->ExtEdit->text());
}

void TExcludeForm::OKButtonClick()
{
    // Only the checked extensions become the exclusion list.
    FSettings.SetExcludeExt(FUi->ExtCheckListBox->CheckedText());
    // The words are trimmed of surrounding blanks before they are stored.
    FSettings.SetExcludeFileNameWords(FUi->ExcludeFileNameWords->text().trimmed().toStdString());
    FSettings.DoNotMarkFolders = FUi->DoNotMarkFolders->isChecked();
    // Saved before accept, so the options are already stored when Execute returns true.
    SaveOptions(FSettings, this);
    accept();
}
