/*
 * A multi-select list of folder paths that keeps each path's bytes in the item's UserRole data and
 * shows a decoded copy as the item text. AddFolder appends a trailing slash and refuses a path
 * SamePath already finds in the list; SetFolders and Folders convert whole lists through it and
 * FolderOf. RemoveSelected deletes from the bottom up and reselects near the topmost deleted row,
 * and the Delete key and tool-tip events are intercepted before the list's own handling.
 */
#include "toolkit/FolderListBox.h"

#include "engine/ZYUtils.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

TFolderListBox::TFolderListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void TFolderListBox::SetFolders(const std::vector<std::string>& folders)
{
    clear();
    for (const std::string& folder : folders) {
        AddFolder(folder);
    }
}

std::vector<std::string> TFolderListBox::Folders() const
{
    std::vector<std::string> folders;
    for (int row = 0; row < count(); ++row) {
        folders.push_back(FolderOf(*item(row)));
    }
    return folders;
}

std::string TFolderListBox::FolderOf(const QListWidgetItem& item)
{
    // The bytes come from UserRole, not the shown text, so a name that is not valid UTF-8 comes
    // back unchanged.
    return item.data(Qt::UserRole).toByteArray().toStdString();
}

bool TFolderListBox::AddFolder(const std::string& folder)
{
    if (folder.empty()) {
        return false;
    }
    const std::string path = folder.back() == '/' ? folder : folder + '/';
    for (int row = 0; row < count(); ++row) {
        if (SamePath(FolderOf(*item(row)), path)) {
            return false;
        }
    }
    auto* added = new QListWidgetItem(QString::fromStdString(path));
    added->setData(Qt::UserRole, QByteArray::fromStdString(path));
    addItem(added);
    return true;
}

void TFolderListBox::RemoveSelected()
{
    int next = -1;
    // Going from the last row down leaves the rows still to visit where they were as items are
    // taken.
    for (int row = count() - 1; row >= 0; --row) {
        if (!item(row)->isSelected()) {
            continue;
        }
        delete takeItem(row);
        // After the loop next is the row of the topmost deleted item, or the last row when that
        // lay at the end. Example: five rows with 3 and 4 selected: deleting 4 gives next 3,
        // deleting 3 leaves three rows, so next is 2.
        next = row == count() ? row - 1 : row;
    }
    clearSelection();
    if (next >= 0 && next < count()) {
        setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    }
}

QString TFolderListBox::ToolTipAt(const QPoint& viewportPosition) const
{
    const QListWidgetItem* entry = itemAt(viewportPosition);
    if (entry == nullptr) {
        return {};
    }
    const int textWidth = QFontMetrics(font()).horizontalAdvance(entry->text());
    // Only text wider than the whole viewport gets a tip.
    return textWidth > viewport()->width() ? entry->text() : QString();
}

void TFolderListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        RemoveSelected();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

bool TFolderListBox::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        // The event counts as handled either way, so the list's own tip never shows; an empty tip
        // hides any tip still up.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QListWidget::viewportEvent(event);
}
