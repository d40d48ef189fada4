#include "ui/BrowseForFolderUnit.h"

#include "ui_BrowseForFolderUnit.h"

#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "platform/SpecialFolders.h"
#include "toolkit/FolderCheckModel.h"
#include "toolkit/FolderListBox.h"
#include "toolkit/FolderTreeModel.h"
#include "toolkit/FormPlacement.h"
#include "ui/SizeGrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

const std::string PlacementSection = "BrowseForm";
const std::string PlacementValue = "BrowseForFoldersForm";

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The path the user typed: a leading "~" alone or before "/" stands for the home folder, as
// in the desktop's other file dialogs.
std::string TypedPath(const QString& typed)
{
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/"))) {
        const std::string home = platform::HomeFolder();
        if (!home.empty()) {
            return WithoutTrailingSlash(home) + typed.mid(1).toStdString();
        }
    }
    return typed.toStdString();
}

bool IsFolder(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Byte order in which "/" comes before every other character: paths then sort by their
// components, and each folder is followed directly by the folders inside it.
bool ComponentLess(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        if (a[i] == '/') {
            return true;
        }
        if (b[i] == '/') {
            return false;
        }
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// Without regard to letter case first, then exactly, so two folders that differ only in case
// keep a fixed order. Names that are not UTF-8 compare by their own text (NameText), so they
// never tie with other names.
bool ResultLess(const std::string& a, const std::string& b)
{
    const int folded = NameText(a).compare(NameText(b), Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// The folder as an absolute path: a relative one is taken from the working folder.
std::string AbsolutePath(const std::string& folder)
{
    if (folder.empty() || folder.front() == '/') {
        return folder;
    }
    char* current = ::getcwd(nullptr, 0);
    if (current == nullptr) {
        return {};
    }
    std::string path = WithoutTrailingSlash(current) + '/' + folder;
    std::free(current);
    return path;
}

} // namespace

std::vector<std::string> ReduceCheckedFolders(std::vector<std::string> folders)
{
    std::vector<std::string> existing;
    for (std::string& folder : folders) {
        if (IsFolder(folder)) {
            existing.push_back(WithoutTrailingSlash(std::move(folder)));
        }
    }
    std::sort(existing.begin(), existing.end(), ComponentLess);
    std::vector<std::string> kept;
    for (std::string& folder : existing) {
        if (!kept.empty() && PathStartsWith(folder, kept.back())) {
            continue;
        }
        kept.push_back(std::move(folder));
    }
    std::sort(kept.begin(), kept.end(), ResultLess);
    return kept;
}

TBrowseForFoldersForm::TBrowseForFoldersForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FUi(std::make_unique<Ui::BrowseForFoldersForm>())
{
    FUi->setupUi(this);
    setSizeGripEnabled(false);
    new TSizeGrip(FUi->BottomPanel);

    FFolders = new TFolderTreeModel(this);
    FProxy = new TFolderCheckProxy(FFolders, this);
    // The desktop's trash is no folder to scan.
    const std::string dataHome = platform::DataHome();
    if (!dataHome.empty()) {
        FProxy->SetHiddenFolders({dataHome + "Trash"});
    }
    QTreeView* tree = FUi->VET;
    tree->setModel(FProxy);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The column is as wide as the folders shown need, however deep they lie; a horizontal
    // scroll bar reaches what the view cannot show.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Folders come in while the tree lists them, above the folder browsed to as well, and the
    // column widens with them: the folder is kept in view until the user works in the tree.
    connect(
        FProxy, &QAbstractItemModel::rowsInserted, this, &TBrowseForFoldersForm::KeepFolderInView);
    connect(
        FProxy, &QAbstractItemModel::layoutChanged, this, &TBrowseForFoldersForm::KeepFolderInView);
    for (QScrollBar* bar : {tree->horizontalScrollBar(), tree->verticalScrollBar()}) {
        connect(bar, &QScrollBar::rangeChanged, this, &TBrowseForFoldersForm::KeepFolderInView);
    }
    connect(FProxy, &TFolderCheckProxy::CheckChanged, this, &TBrowseForFoldersForm::VETChecked);
    connect(FUi->VET->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TBrowseForFoldersForm::VETChange);
    connect(FUi->OKButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::OKButtonClick);
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUi->GotoButton, &QPushButton::clicked, this, &TBrowseForFoldersForm::GoToTypedFolder);

    // The form sees Enter before any control; the edit selects its text when entered.
    installEventFilter(this);
    for (QWidget* control : findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }

    RestoreFormPlacement(*this, PlacementSection, PlacementValue);
    SelectFolder(platform::HomeFolder());
    FUi->FolderEdit->setFocus();
    // Typing at once replaces the folder shown rather than adding to it.
    FUi->FolderEdit->selectAll();
}

TBrowseForFoldersForm::~TBrowseForFoldersForm() = default;

bool TBrowseForFoldersForm::Execute(
    QWidget* owner, const std::string& initialFolder, std::vector<std::string>& folders)
{
    TBrowseForFoldersForm form(owner);
    form.SelectFolder(initialFolder);
    if (ExecDialog(&form) != QDialog::Accepted) {
        return false;
    }
    folders = form.SelectedFolders();
    return true;
}

void TBrowseForFoldersForm::SetSingleFolder(const QString& title)
{
    FProxy->SetCheckable(false);
    setWindowTitle(title);
    FUi->TopLabel->setText(title);
}

void TBrowseForFoldersForm::SetRootFolder(const std::string& root)
{
    if (!IsFolder(root)) {
        return;
    }
    const QModelIndex index = FProxy->IndexOf(AbsolutePath(root));
    if (!index.isValid()) {
        return;
    }
    FUi->VET->setRootIndex(index);
    if (!PathStartsWith(SelectedPath(), FProxy->PathOf(index))) {
        FUi->VET->selectionModel()->clearSelection();
    }
}

void TBrowseForFoldersForm::SelectFolder(const std::string& folder)
{
    if (!IsFolder(folder)) {
        return;
    }
    const QModelIndex index = FProxy->IndexOf(AbsolutePath(folder));
    if (!index.isValid()) {
        return;
    }
    QTreeView* tree = FUi->VET;
    tree->setUpdatesEnabled(false);
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        tree->expand(at);
    }
    tree->setCurrentIndex(index);
    FKeepInView = index;
    KeepFolderInView();
    tree->setUpdatesEnabled(true);
    tree->setFocus();
}

void TBrowseForFoldersForm::KeepFolderInView()
{
    if (!FKeepInView.isValid() || FKeepingInView) {
        return;
    }
    // Scrolling changes the scroll bars, whose changes call this again.
    FKeepingInView = true;
    QTreeView* tree = FUi->VET;
    tree->scrollTo(FKeepInView, QAbstractItemView::PositionAtCenter);
    // Across, as little as shows the folder's row whole (its expansion mark, box, icon and
    // name), else from its start, however deep it lies.
    const QRect at = tree->visualRect(FKeepInView);
    if (at.isValid()) {
        QScrollBar* across = tree->horizontalScrollBar();
        const int start = across->value() + at.left() - tree->indentation();
        const int end = across->value() + at.left() + tree->sizeHintForIndex(FKeepInView).width();
        across->setValue(std::min(start, std::max(0, end - tree->viewport()->width())));
    }
    FKeepingInView = false;
}

std::string TBrowseForFoldersForm::SelectedPath() const
{
    const QModelIndexList selected = FUi->VET->selectionModel()->selectedRows();
    return selected.isEmpty() ? std::string() : FProxy->PathOf(selected.first());
}

std::vector<std::string> TBrowseForFoldersForm::CheckedFolders() const
{
    const TFolderCheckProxy* proxy = FProxy;
    return FProxy->Store().CheckedFolders([proxy](const std::string& folder) {
        std::vector<std::string> shown;
        for (std::string& child : ListSubfolders(folder)) {
            if (!proxy->IsHidden(child)) {
                shown.push_back(std::move(child));
            }
        }
        return shown;
    });
}

void TBrowseForFoldersForm::VETChecked()
{
    FUi->OKButton->setEnabled(!CheckedFolders().empty() || !SelectedPath().empty());
}

void TBrowseForFoldersForm::VETChange()
{
    // The tree's selection also changes while its folders load and sort; a folder the user is
    // typing must not be replaced by it.
    QLineEdit* edit = FUi->FolderEdit;
    if (!(edit->hasFocus() && edit->isModified())) {
        FShownPath = SelectedPath();
        edit->setText(QString::fromStdString(FShownPath));
        if (edit->hasFocus()) {
            edit->selectAll();
        }
    }
    // A folder selected now can be taken, whatever the check marks say.
    if (!SelectedPath().empty()) {
        FUi->OKButton->setEnabled(true);
    }
}

void TBrowseForFoldersForm::OKButtonClick()
{
    // A folder typed into the edit and not yet gone to is gone to first, as Enter does; one
    // that does not exist is said so, and the picker stays open.
    if (FUi->FolderEdit->isModified() && !GoToTypedFolder()) {
        return;
    }
    FFolderList = ReduceCheckedFolders(CheckedFolders());
    if (!FFolderList.empty()) {
        accept();
        return;
    }
    const std::string selected = SelectedPath();
    if (!selected.empty()) {
        FFolderList.push_back(selected);
        accept();
        return;
    }
    ShowErrorMessage("Please check or select at least one folder that you want to add.", this);
}

bool TBrowseForFoldersForm::GoToTypedFolder()
{
    QLineEdit* edit = FUi->FolderEdit;
    const QString typed = edit->text();
    if (typed.trimmed().isEmpty()) {
        return true;
    }
    // The folder shown from the tree is gone to by its bytes: a name that is not UTF-8 shows
    // with stand-in characters that name no folder.
    const bool shown = !FShownPath.empty() && typed == QString::fromStdString(FShownPath);
    const std::string path = shown ? FShownPath : TypedPath(typed);
    if (!IsFolder(path)) {
        ShowErrorMessage("Folder doesn't exist!", this);
        return false;
    }
    // The keyboard stays where it was (the edit, or "Go To"): from there Tab reaches OK, which
    // takes the folder gone to.
    QWidget* focused = focusWidget();
    SelectFolder(path);
    if (focused != nullptr) {
        focused->setFocus(Qt::OtherFocusReason);
    }
    // Gone to: the text no longer waits for Enter or OK.
    edit->setModified(false);
    return true;
}

void TBrowseForFoldersForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The picker opens with the edit active, whatever folder the tree was browsed to (which
    // focused the tree): what the user types replaces the folder shown.
    if (!event->spontaneous()) {
        FUi->FolderEdit->setFocus();
        FUi->FolderEdit->selectAll();
        KeepFolderInView();
        // On a screen too small for it the picker takes the screen's free area, so OK and
        // Cancel stay on the screen.
        PullOntoMonitor(*this);
    }
}

void TBrowseForFoldersForm::done(int result)
{
    StoreFormPlacement(*this, PlacementSection, PlacementValue);
    QDialog::done(result);
}

bool TBrowseForFoldersForm::eventFilter(QObject* watched, QEvent* event)
{
    QTreeView* tree = FUi->VET;
    const bool inTree = watched == tree || watched == tree->viewport() ||
        watched == tree->horizontalScrollBar() || watched == tree->verticalScrollBar();
    if (inTree &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel ||
            event->type() == QEvent::KeyPress)) {
        FKeepInView = QPersistentModelIndex();
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter on a button presses that button, as Space does; anywhere else it goes to the
        // typed folder and never presses OK for the user.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            qobject_cast<QAbstractButton*>(watched) == nullptr) {
            GoToTypedFolder();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == FUi->FolderEdit) {
        // After the focus change, or the click that focused the edit would undo it.
        // Not once the user has typed: keys that came before the timer would be replaced.
        QLineEdit* edit = FUi->FolderEdit;
        QTimer::singleShot(0, edit, [edit] {
            if (!edit->isModified()) {
                edit->selectAll();
            }
        });
    }
    return QDialog::eventFilter(watched, event);
}

std::string TPickerQuestions::BrowseForFolder(
    const std::string& title, const std::string& root, const std::string& initial)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return TWidgetQuestions::BrowseForFolder(title, root, initial);
    }
    TBrowseForFoldersForm form(MainWindow());
    form.SetSingleFolder(QString::fromStdString(title));
    form.SetRootFolder(root);
    if (!root.empty() && !PathStartsWith(initial, root)) {
        form.SelectFolder(root);
    } else {
        form.SelectFolder(initial);
    }
    if (ExecDialog(&form) != QDialog::Accepted || form.SelectedFolders().empty()) {
        return {};
    }
    const std::string& folder = form.SelectedFolders().front();
    return folder.ends_with('/') ? folder : folder + '/';
}

bool AddFoldersFromPicker(QWidget* dialog, TFolderListBox& list, TSettings& settings)
{
    std::string start;
    const QListWidgetItem* current = list.currentItem();
    if (current != nullptr && current->isSelected()) {
        start = TFolderListBox::FolderOf(*current);
    }
    if (IsFolder(settings.LastFolder)) {
        start = settings.LastFolder;
    }
    std::vector<std::string> chosen;
    if (!TBrowseForFoldersForm::Execute(dialog, start, chosen)) {
        return false;
    }
    std::string last;
    for (const std::string& folder : chosen) {
        if (folder.empty()) {
            continue;
        }
        last = folder.back() == '/' ? folder : folder + '/';
        list.AddFolder(last);
    }
    if (last.empty()) {
        last = start;
    }
    if (!last.empty()) {
        settings.LastFolder = last;
    }
    return true;
}
