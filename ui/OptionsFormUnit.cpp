/*
 * Shows the program's options in a modal dialog and writes them back into the settings it was
 * given. The constructor builds the widgets from the generated form, disables choices this system
 * cannot serve, connects the two buttons and fills every control through FormShow. OKButtonClick
 * copies the controls back into the same settings object, lets the caller update its grid through
 * the optional callback, stores the settings and closes with Accepted. Cancel leaves the settings
 * as they were. SaveOptions is the shared store step, also used by the quick check dialog.
 */
#include "ui/OptionsFormUnit.h"

#include "ui_OptionsFormUnit.h"

#include "engine/Questions.h"
#include "engine/RegistryAccess.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "toolkit/ChoiceWheel.h"
#include "toolkit/DialogKeys.h"
#include "toolkit/HelpLinks.h"

#include <QSystemTrayIcon>

#include <utility>

// Stores the settings and reports a failure in an error box owned by owner. An exception from Save
// counts the same as a false return. The message adds the platform store's text for its last write
// error. Returns whether storing succeeded.
bool SaveOptions(const TSettings& settings, QWidget* owner)
{
    bool saved = false;
    try {
        saved = settings.Save();
    } catch (...) {
        saved = false;
    }
    if (!saved) {
        ShowErrorMessage("The options could not be saved.\r\n" +
                StoreSaveFailureText({platform::RegistryStore().LastWriteError()}),
            owner);
    }
    return saved;
}

// Only the title hint is set on top of the customize hint, so the title bar asks for no other
// buttons; the dialog ends through OK, Cancel or the dialog's own keys.
TOptionsForm::TOptionsForm(TSettings& settings, TApplyToGrid applyToGrid, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FUi(std::make_unique<Ui::OptionsForm>())
    , FSettings(settings)
    , FApplyToGrid(std::move(applyToGrid))
{
    FUi->setupUi(this);
    // The General page always opens first.
    FUi->PageControl->setCurrentWidget(FUi->GeneralSheet);
    // Where the desktop has no tray, a window sent there could not come back.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        FUi->MinimizeToTray->setEnabled(false);
        FUi->MinimizeToTray->setToolTip(tr("This desktop has no system tray."));
    }
    // The option is kept and stored, but this system has no preview of such documents.
    FUi->PreviewOfficeFiles->setEnabled(false);
    FUi->PreviewOfficeFiles->setToolTip(tr("There is no Office preview on this system."));

    connect(FUi->OKButton, &QPushButton::clicked, this, &TOptionsForm::OKButtonClick);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    InstallHelpKey(this, hcOptions);
    LetChoicesTakeWheelOnlyWithFocus(this);
    // Filling comes last, and none of the connected signals write settings, so filling changes
    // nothing in FSettings.
    FormShow();
}

TOptionsForm::~TOptionsForm() = default;

// Runs on the global AppSettings. True when OK closed the dialog, whether or not storing then
// succeeded.
bool TOptionsForm::Execute(QWidget* owner, TApplyToGrid applyToGrid)
{
    TOptionsForm form(AppSettings, std::move(applyToGrid), owner);
    return ExecDialog(&form) == QDialog::Accepted;
}

// The array order is the bit order of the Columns mask: box i stands for bit i+1, so ColFileName
// is bit 1 and ColGroup bit 8. FormShow and OKButtonClick both depend on this order.
std::array<QCheckBox*, 8> TOptionsForm::ColumnBoxes() const
{
    return {FUi->ColFileName, FUi->ColFolder, FUi->ColFileSize, FUi->ColCrDateTime,
        FUi->ColModDateTime, FUi->ColAccDateTime, FUi->ColSimilarity, FUi->ColGroup};
}

void TOptionsForm::FormShow()
{
    const TSettings& s = FSettings;
    FUi->MinimizeToTray->setChecked(s.MinimizeToTray);
    FUi->LoadLastProject->setChecked(s.LoadLastProject);
    FUi->ProtectSysFiles->setChecked(s.ProtectSysFiles);
    // A stored priority past the list shows no item (index -1). For example, if the list holds 4
    // items, a stored 6 shows as no item, and OKButtonClick keeps the 6.
    FUi->PriorityComboBox->setCurrentIndex(s.Priority < PriorityItemCount ? s.Priority : -1);
    FUi->SkipZeroFiles->setChecked(s.SkipZeroFiles);
    FUi->ShowUserCheckedColor->setChecked(s.ShowUserCheckedColor);
    FUi->EnableLog->setChecked(s.EnableLog);
    FUi->RemoveSingleFileGroups->setChecked(s.RemoveSingleFileGroups);
    FUi->ShowUserCheckedBold->setChecked(s.ShowUserCheckedBold);
    FUi->DelWholeGroupWarning->setChecked(s.ShowDelWholeGroupWarning);
    FUi->PreviewOfficeFiles->setChecked(s.PreviewOfficeFiles);
    const std::array<QCheckBox*, 8> columns = ColumnBoxes();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i]->setChecked(IsBitSet(s.Columns, std::uint8_t(i + 1)));
    }
    FUi->PreserveGroupOrder->setChecked(s.PreserveGroupOrder);
}

void TOptionsForm::OKButtonClick()
{
    TSettings& s = FSettings;
    // No item: a stored priority the list cannot show, kept as it is.
    if (FUi->PriorityComboBox->currentIndex() >= 0) {
        s.Priority = std::uint8_t(FUi->PriorityComboBox->currentIndex());
    }
    s.MinimizeToTray = FUi->MinimizeToTray->isChecked();
    s.LoadLastProject = FUi->LoadLastProject->isChecked();
    s.ProtectSysFiles = FUi->ProtectSysFiles->isChecked();
    s.SkipZeroFiles = FUi->SkipZeroFiles->isChecked();
    s.EnableLog = FUi->EnableLog->isChecked();
    s.ShowUserCheckedColor = FUi->ShowUserCheckedColor->isChecked();
    s.ShowUserCheckedBold = FUi->ShowUserCheckedBold->isChecked();
    s.RemoveSingleFileGroups = FUi->RemoveSingleFileGroups->isChecked();
    s.ShowDelWholeGroupWarning = FUi->DelWholeGroupWarning->isChecked();
    const std::array<QCheckBox*, 8> columns = ColumnBoxes();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto bit = std::uint8_t(i + 1);
        // Each box sets or clears only its own bit, so bits other than 1 to 8 keep their stored
        // values.
        s.Columns = columns[i]->isChecked() ? SetBit(s.Columns, bit) : ClearBit(s.Columns, bit);
    }
    s.PreviewOfficeFiles = FUi->PreviewOfficeFiles->isChecked();
    s.PreserveGroupOrder = FUi->PreserveGroupOrder->isChecked();
    // The grid is updated before saving, so it shows the new options even when storing fails; the
    // settings in memory are changed either way.
    if (FApplyToGrid) {
        FApplyToGrid();
    }
    SaveOptions(s, this);
    // Closes with Accepted even after a failed save, whose error box has already been shown.
    accept();
}
