/*
 * Edits the settings' filter in a modal dialog. The constructor wraps the size and date widget
 * groups in row objects, fills every control from the stored filter and then connects the
 * handlers. OK copies every control back into the filter before accepting. Cancel turns the filter
 * off and rejects without copying. Only the date kinds reach the filter while the dialog is open.
 * Reset refills the controls from a default filter without touching the store.
 */
#include "ui/FilterUnit.h"

#include "ui_FilterUnit.h"

#include "engine/FileTimeHelper.h"
#include "engine/Filter.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "toolkit/ChoiceWheel.h"
#include "toolkit/DateRow.h"
#include "toolkit/DialogKeys.h"
#include "toolkit/HelpLinks.h"
#include "toolkit/SizeRow.h"
#include "ui/BrowseForFolderUnit.h"

// The order matters: the rows wrap widgets that setupUi creates, FillFromFilter needs the rows,
// and the handlers are connected only after the fill, so the toggles and kind changes the fill
// makes reach no handler.
TFilterForm::TFilterForm(TSettings& settings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FUi(std::make_unique<Ui::FilterForm>())
    , FSettings(settings)
{
    FUi->setupUi(this);
    FSmaller =
        new TSizeRow(FUi->DoNotMarkSmallerFileSize, FUi->SmallerFileSize, FUi->SmallerFileSizeType);
    FBigger =
        new TSizeRow(FUi->DoNotMarkBiggerFileSize, FUi->BiggerFileSize, FUi->BiggerFileSizeType);
    FOlder = new TDateRow(FUi->DoNotMarkOlderFiles, FUi->OlderFilesDateTime,
        FUi->FilterDateOlderType, tr("%1 before:"));
    FNewer = new TDateRow(FUi->DoNotMarkNewerFiles, FUi->NewerFilesDateTime,
        FUi->FilterDateNewerType, tr("%1 after:"));
    InstallHelpKey(this, hcFilter);
    LetChoicesTakeWheelOnlyWithFocus(this);
    FillFromFilter(settings.Filter);
    ConnectHandlers();
}

TFilterForm::~TFilterForm() = default;

// Runs the dialog over the global AppSettings and returns whatever ExecDialog returns.
int TFilterForm::Execute(QWidget* owner)
{
    TFilterForm form(AppSettings, owner);
    return ExecDialog(&form);
}

void TFilterForm::ConnectHandlers()
{
    connect(FUi->AddButton, &QPushButton::clicked, this, &TFilterForm::AddButtonClick);
    InstallEnterKeyAction(FUi->ExtEdit, [this] { AddButtonClick(); });
    connect(FUi->AddFolderButton, &QPushButton::clicked, this, &TFilterForm::AddFolderButtonClick);
    connect(FUi->RemoveFolderButton, &QPushButton::clicked, this,
        &TFilterForm::RemoveFolderButtonClick);
    connect(FUi->ResetButton, &QPushButton::clicked, this, &TFilterForm::ResetButtonClick);
    connect(FUi->OKButton, &QPushButton::clicked, this, &TFilterForm::OKButtonClick);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &TFilterForm::CancelButtonClick);
    // This keeps a word box enabled only while its check box is ticked. Because it is connected
    // after the fill, FillFromFilter sets the same enabled state itself.
    connect(FUi->DoNotMarkFileNames, &QCheckBox::toggled, FUi->ExcludeFileNameWords,
        &QWidget::setEnabled);
    connect(FUi->DoNotMarkFolderNames, &QCheckBox::toggled, FUi->ExcludeFolderNameWords,
        &QWidget::setEnabled);
    // The date kinds are written at once, whether or not the dialog is confirmed.
    TFilter& filter = FSettings.Filter;
    // The lambdas hold a reference into FSettings, so the settings must outlive the dialog.
    connect(FOlder, &TDateRow::KindChanged, this,
        [&filter](std::uint8_t kind) { filter.FilterDateOlderType = kind; });
    connect(FNewer, &TDateRow::KindChanged, this,
        [&filter](std::uint8_t kind) { filter.FilterDateNewerType = kind; });
}

void TFilterForm::FillFromFilter(const TFilter& f)
{
    FUi->FoldersListBox->SetFolders(f.FiltFolders);
    // The filter keeps only the patterns in use: every one is checked.
    FUi->ExtCheckListBox->SetExtensions(f.FiltExcludeExt, f.FiltExcludeExtList);
    FSmaller->Fill(
        f.FiltDoNotMarkSmallerFileSize, f.FiltSmallerFileSize, f.FiltSmallerFileSizeType);
    FBigger->Fill(f.FiltDoNotMarkBiggerFileSize, f.FiltBiggerFileSize, f.FiltBiggerFileSizeType);
    FOlder->Fill(f.FiltDoNotMarkOlderFiles, f.FiltOlderFilesDate, f.FilterDateOlderType);
    FNewer->Fill(f.FiltDoNotMarkNewerFiles, f.FiltNewerFilesDate, f.FilterDateNewerType);
    FUi->DoNotMarkFileNames->setChecked(f.FiltDoNotMarkFileNames);
    FUi->ExcludeFileNameWords->setText(QString::fromStdString(f.FiltExcludeFileNameWords));
    FUi->ExcludeFileNameWords->setEnabled(f.FiltDoNotMarkFileNames);
    FUi->DoNotMarkFolderNames->setChecked(f.FiltDoNotMarkFolderNames);
    FUi->ExcludeFolderNameWords->setText(QString::fromStdString(f.FiltExcludeFolderNameWords));
    FUi->ExcludeFolderNameWords->setEnabled(f.FiltDoNotMarkFolderNames);
    // A FilterMode of 0 selects exclude and any other value selects include. WriteToFilter stores
    // only 0 or 1, so a stored 2 comes back as 1.
    FUi->ExcludeRadioButton->setChecked(f.FilterMode == 0);
    FUi->IncludeRadioButton->setChecked(f.FilterMode != 0);
}

void TFilterForm::WriteToFilter(TFilter& f) const
{
    f.FiltFolders = FUi->FoldersListBox->Folders();
    // Only the checked patterns are passed on, so an unchecked one drops out of the filter.
    f.SetExcludeExt(FUi->ExtCheckListBox->CheckedText());
    f.FiltDoNotMarkSmallerFileSize = FSmaller->IsOn();
    f.FiltSmallerFileSize = FSmaller->Limit();
    f.FiltSmallerFileSizeType = FSmaller->Unit();
    f.FiltDoNotMarkBiggerFileSize = FBigger->IsOn();
    f.FiltBiggerFileSize = FBigger->Limit();
    f.FiltBiggerFileSizeType = FBigger->Unit();
    f.FiltDoNotMarkOlderFiles = FOlder->IsOn();
    f.FiltOlderFilesDate = FOlder->Date();
    f.FilterDateOlderType = FOlder->Kind();
    f.FiltDoNotMarkNewerFiles = FNewer->IsOn();
    f.FiltNewerFilesDate = FNewer->Date();
    f.FilterDateNewerType = FNewer->Kind();
    f.FiltDoNotMarkFileNames = FUi->DoNotMarkFileNames->isChecked();
    // The words are trimmed before they are stored, so leading and trailing spaces never reach the
    // filter.
    f.SetExcludeFileNameWords(FUi->ExcludeFileNameWords->text().trimmed().toStdString());
    f.FiltDoNotMarkFolderNames = FUi->DoNotMarkFolderNames->isChecked();
    f.SetExcludeFolderNameWords(FUi->ExcludeFolderNameWords->text().trimmed().toStdString());
    // Only the include button is read. If neither radio button is checked, the mode is stored as
    // exclude (0).
    f.FilterMode = FUi->IncludeRadioButton->isChecked() ? 1 : 0;
}

void TFilterForm::AddButtonClick()
{
    // An added pattern empties the box for the next one. A text that is not taken stays,
    // selected, so the user sees it and what is typed next replaces it rather than joining it.
    QLineEdit* edit = FUi->ExtEdit;
    if (FUi->ExtCheckListBox->AddExtension(edit->text())) {
        edit->clear();
    } else {
        edit->selectAll();
    }
    // Focus goes back to the edit box in both cases, including when the Enter key in the box
    // triggered the add.
    edit->setFocus();
}

void TFilterForm::AddFolderButtonClick()
{
    AddFoldersFromPicker(this, *FUi->FoldersListBox, FSettings);
}

void TFilterForm::RemoveFolderButtonClick()
{
    FUi->FoldersListBox->RemoveSelected();
}

void TFilterForm::ResetButtonClick()
{
    // An empty filter as an empty store loads it: no rule, today's date, exclude mode.
    TFilter empty;
    // Both date rows start on the same day, today, while their rules stay off.
    empty.FiltOlderFilesDate = TodayAsDateTime();
    empty.FiltNewerFilesDate = empty.FiltOlderFilesDate;
    FillFromFilter(empty);
}

void TFilterForm::OKButtonClick()
{
    // WriteToFilter leaves EnableFilter alone, so OK keeps the filter's on or off state as it was.
    WriteToFilter(FSettings.Filter);
    accept();
}

void TFilterForm::CancelButtonClick()
{
    // Cancel turns the filter off even if it was on before. The other fields keep their stored
    // values, apart from the date kinds, which are already written.
    FSettings.Filter.EnableFilter = false;
    reject();
}
